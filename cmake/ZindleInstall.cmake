# What `cmake --install` puts where Debian puts it (GNUInstallDirs): the programs, the app's
# resources, the web engine module, and the libraries for other programs: shared libraries
# with their headers, a CMake package (find_package(Zindle), targets Zindle::json,
# Zindle::adclient and the platform libraries below them) and pkg-config files.
#
# The programs of this tree link the static libraries (their launch pays no symbol lookups);
# the shared libraries are made of the same object files, so nothing is compiled twice.
# Every file installed belongs to a component, which is one Debian package (see
# ZindlePackaging.cmake):
#   zindle          the simulator and the app's resources
#   adnet-server    the local ad network
#   json, json-dev  the JSON library with the foundation it needs; headers, jsontool
#   adnet, adnet-dev  the ad client with its platform layer and the web module; headers
include(CMakePackageConfigHelpers)

# The ABI version: the number after ".so." of every library. It moves by one whenever a
# release breaks the binary interface of any of them (a class's layout or a virtual added,
# a function removed or its signature changed), and together with the project's major
# version once that leaves 0.
set(ZINDLE_SOVERSION 0)
set(ZINDLE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Zindle)

# The third-party libraries that the shared libraries link privately (the folders' own
# imported targets are visible in their folders only).
pkg_check_modules(ZINDLE_SO_CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(ZINDLE_SO_GFX REQUIRED IMPORTED_TARGET cairo pango pangocairo fontconfig glib-2.0)
pkg_check_modules(ZINDLE_SO_SQLITE REQUIRED IMPORTED_TARGET sqlite3)

# zindle_shared_library(TARGET FROM static-libs... OUTPUT name EXPORT_NAME name EXPORT set
#                       COMPONENT c DEV_COMPONENT c DEPS shared-libs... PRIVATE_DEPS ...)
# A shared library made of the object files of the static libraries FROM, as
# lib<OUTPUT>.so.<VERSION> with the SONAME lib<OUTPUT>.so.<SOVERSION>, exported as
# Zindle::<EXPORT_NAME>.
function(zindle_shared_library target)
  cmake_parse_arguments(ARG "" "OUTPUT;EXPORT_NAME;EXPORT;COMPONENT;DEV_COMPONENT"
                        "FROM;DEPS;PRIVATE_DEPS" ${ARGN})
  set(objects "")
  set(definitions "")
  foreach(lib IN LISTS ARG_FROM)
    list(APPEND objects $<TARGET_OBJECTS:${lib}>)
    # The static libraries' public compile definitions hold for the objects and their users.
    get_target_property(lib_definitions ${lib} INTERFACE_COMPILE_DEFINITIONS)
    if(lib_definitions)
      list(APPEND definitions ${lib_definitions})
    endif()
  endforeach()
  add_library(${target} SHARED ${objects})
  target_compile_definitions(${target} INTERFACE ${definitions})
  add_library(Zindle::${ARG_EXPORT_NAME} ALIAS ${target})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${ARG_OUTPUT} EXPORT_NAME ${ARG_EXPORT_NAME} LINKER_LANGUAGE CXX
    VERSION ${PROJECT_VERSION} SOVERSION ${ZINDLE_SOVERSION}
    # The libraries find each other beside themselves, so an installed tree in any folder
    # works for programs that link only the library they call.
    INSTALL_RPATH "$ORIGIN")
  target_include_directories(${target} INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/zindle>)
  target_compile_features(${target} INTERFACE cxx_std_20)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
    # Every symbol resolved at link time: a library that forgot a dependency fails here.
    target_link_options(${target} PRIVATE LINKER:--no-undefined)
  endif()
  # Only the zindle namespace is exported: the standard library's template code each library
  # instantiates stays inside it (a smaller library, fewer symbols for the loader to look up).
  set(exports ${PROJECT_SOURCE_DIR}/packaging/exports.map)
  target_link_options(${target} PRIVATE LINKER:--version-script=${exports})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${exports})
  install(TARGETS ${target} EXPORT ${ARG_EXPORT}
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
                  COMPONENT ${ARG_COMPONENT} NAMELINK_COMPONENT ${ARG_DEV_COMPONENT}
                  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

# zindle_install_headers(COMPONENT folders...): the headers of source folders, at the same
# relative paths under include/zindle (the headers include each other that way).
function(zindle_install_headers component)
  foreach(folder IN LISTS ARGN)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/
            DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zindle/${folder}
            COMPONENT ${component}
            FILES_MATCHING PATTERN "*.h"
            PATTERN "tests" EXCLUDE PATTERN "webkit" EXCLUDE)
  endforeach()
endfunction()

# --- JSON: the JSON library and the foundation (values, run loop, files) it stands on.
zindle_shared_library(zindle_foundation_shared FROM zindle_platform_foundation
  OUTPUT zindle-foundation EXPORT_NAME foundation EXPORT ZindleJson
  COMPONENT json DEV_COMPONENT json-dev PRIVATE_DEPS Threads::Threads)
zindle_shared_library(zindle_json_shared FROM zindle_json
  OUTPUT zindle-json EXPORT_NAME json EXPORT ZindleJson
  COMPONENT json DEV_COMPONENT json-dev DEPS zindle_foundation_shared)
zindle_install_headers(json-dev platform/foundation json)
install(TARGETS jsontool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT json-dev)
install(EXPORT ZindleJson NAMESPACE Zindle:: FILE ZindleJsonTargets.cmake
        DESTINATION ${ZINDLE_CMAKE_DIR} COMPONENT json-dev)

# --- The ad client with the platform layer it needs (and the web module its landing
# screens load).
set(zindle_platform_shared zindle_net_shared zindle_graphics_shared zindle_ui_shared
                           zindle_device_shared)
zindle_shared_library(zindle_net_shared FROM zindle_platform_net
  OUTPUT zindle-net EXPORT_NAME net EXPORT ZindleAdclient
  COMPONENT adnet DEV_COMPONENT adnet-dev
  DEPS zindle_foundation_shared PRIVATE_DEPS PkgConfig::ZINDLE_SO_CURL)
zindle_shared_library(zindle_graphics_shared FROM zindle_platform_graphics
  OUTPUT zindle-graphics EXPORT_NAME graphics EXPORT ZindleAdclient
  COMPONENT adnet DEV_COMPONENT adnet-dev
  DEPS zindle_foundation_shared PRIVATE_DEPS PkgConfig::ZINDLE_SO_GFX)
zindle_shared_library(zindle_ui_shared FROM zindle_platform_ui
  OUTPUT zindle-ui EXPORT_NAME ui EXPORT ZindleAdclient
  COMPONENT adnet DEV_COMPONENT adnet-dev
  DEPS zindle_graphics_shared zindle_foundation_shared)
zindle_shared_library(zindle_device_shared FROM zindle_platform_device
  OUTPUT zindle-device EXPORT_NAME device EXPORT ZindleAdclient
  COMPONENT adnet DEV_COMPONENT adnet-dev
  DEPS zindle_foundation_shared PRIVATE_DEPS PkgConfig::ZINDLE_SO_SQLITE)
set(adnet_headers platform/net platform/graphics platform/ui platform/device
                  adclient/core adclient/render adclient/actions)
if(TARGET zindle_platform_web)
  zindle_shared_library(zindle_web_shared FROM zindle_platform_web
    OUTPUT zindle-web EXPORT_NAME web EXPORT ZindleAdclient
    COMPONENT adnet DEV_COMPONENT adnet-dev
    DEPS zindle_ui_shared zindle_net_shared zindle_foundation_shared PRIVATE_DEPS ${CMAKE_DL_LIBS})
  list(APPEND zindle_platform_shared zindle_web_shared)
  list(APPEND adnet_headers platform/web)
  add_dependencies(zindle_web_shared zindle_web_webkit)
  install(TARGETS zindle_web_webkit LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/zindle
          COMPONENT adnet PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
zindle_shared_library(zindle_adclient_shared
  FROM zindle_adclient_core zindle_adclient_render zindle_adclient_actions
  OUTPUT adnet EXPORT_NAME adclient EXPORT ZindleAdclient
  COMPONENT adnet DEV_COMPONENT adnet-dev
  DEPS zindle_json_shared ${zindle_platform_shared} zindle_foundation_shared)
zindle_install_headers(adnet-dev ${adnet_headers})
install(EXPORT ZindleAdclient NAMESPACE Zindle:: FILE ZindleAdclientTargets.cmake
        DESTINATION ${ZINDLE_CMAKE_DIR} COMPONENT adnet-dev)

# --- The CMake package: one config file that loads the parts installed (json-dev alone, or
# with adnet-dev), and its version file (same major version; 0.x: same minor version).
configure_package_config_file(${PROJECT_SOURCE_DIR}/packaging/ZindleConfig.cmake.in
  ${PROJECT_BINARY_DIR}/packaging/ZindleConfig.cmake INSTALL_DESTINATION ${ZINDLE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/packaging/ZindleConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/packaging/ZindleConfig.cmake
              ${PROJECT_BINARY_DIR}/packaging/ZindleConfigVersion.cmake
        DESTINATION ${ZINDLE_CMAKE_DIR} COMPONENT json-dev)

# --- pkg-config: prefix found from the file's own folder, every other path below it.
file(RELATIVE_PATH ZINDLE_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" ZINDLE_PC_TO_PREFIX "${ZINDLE_PC_TO_PREFIX}")
set(ZINDLE_PC_WEB "")
if(TARGET zindle_web_shared)
  set(ZINDLE_PC_WEB " -lzindle-web")
endif()
foreach(pc zindle-json adnet)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${pc}.pc.in
                 ${PROJECT_BINARY_DIR}/packaging/${pc}.pc @ONLY)
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/packaging/zindle-json.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT json-dev)
install(FILES ${PROJECT_BINARY_DIR}/packaging/adnet.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT adnet-dev)

# --- The programs and the app's resources.
install(TARGETS zindle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT zindle)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/app/Resources/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zindle/resources COMPONENT zindle)
install(TARGETS adnet-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT adnet-server)
