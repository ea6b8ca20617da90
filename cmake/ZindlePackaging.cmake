# Debian packages through CPack (`scripts/package`; `cpack -G DEB` in a build configured with
# the prefix /usr). One package per install component (see ZindleInstall.cmake):
#   zindle              the simulator with the app        needs libadnet (the web module)
#   adnet-server        the local ad network
#   libzindle-json      libzindle-json.so.0, libzindle-foundation.so.0
#   libzindle-json-dev  headers, .so links, the CMake package, zindle-json.pc, jsontool
#   libadnet            libadnet.so.0 and the platform libraries under it, the web module
#   libadnet-dev        headers, .so links, the ad client's CMake targets, adnet.pc
# Dependencies on other packages come from dpkg-shlibdeps; those between these packages are
# written here (exact version: they are built and released together).
set(ZINDLE_DEB_VERSION ${PROJECT_VERSION})
set(deb_package_names zindle adnet-server libzindle-json libzindle-json-dev libadnet libadnet-dev)
set(deb_components zindle adnet-server json json-dev adnet adnet-dev)

# Every package has its copyright file and changelog in /usr/share/doc/PACKAGE.
set(deb_changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
find_program(ZINDLE_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${deb_changelog}
  COMMAND ${ZINDLE_GZIP} -n -9 -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${deb_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(zindle_changelog ALL DEPENDS ${deb_changelog})
foreach(package component IN ZIP_LISTS deb_package_names deb_components)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${deb_changelog}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
          COMPONENT ${component} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()

# Manual pages of the programs, compressed as Debian keeps them.
foreach(page zindle:zindle adnet-server:adnet-server jsontool:json-dev)
  string(REPLACE ":" ";" page "${page}")
  list(GET page 0 program)
  list(GET page 1 component)
  set(man_gz ${PROJECT_BINARY_DIR}/packaging/${program}.1.gz)
  add_custom_command(OUTPUT ${man_gz}
    COMMAND ${ZINDLE_GZIP} -n -9 -c ${PROJECT_SOURCE_DIR}/packaging/man/${program}.1 > ${man_gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/man/${program}.1 VERBATIM)
  add_custom_target(zindle_man_${program} ALL DEPENDS ${man_gz})
  install(FILES ${man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endforeach()

set(CPACK_PACKAGE_NAME zindle)
set(CPACK_PACKAGE_VENDOR "Zindle")
set(CPACK_PACKAGE_CONTACT "Zindle developers <dev@zindle.example.org>")
set(CPACK_PACKAGE_VERSION ${ZINDLE_DEB_VERSION})
set(CPACK_PACKAGE_HOMEPAGE_URL "https://zindle.example.org")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${deb_components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${ZINDLE_DEB_VERSION})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The packages' own libraries, for dpkg-shlibdeps to read (they are in no installed package yet).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(json_dep "libzindle-json (= ${ZINDLE_DEB_VERSION})")
set(adnet_dep "libadnet (= ${ZINDLE_DEB_VERSION})")

set(CPACK_DEBIAN_ZINDLE_PACKAGE_NAME zindle)
set(CPACK_DEBIAN_ZINDLE_PACKAGE_SECTION misc)
# The web module the embedded browser loads comes with the ad client's package.
set(CPACK_DEBIAN_ZINDLE_PACKAGE_DEPENDS "${adnet_dep}, fonts-liberation, fonts-dejavu-core")
set(CPACK_DEBIAN_ZINDLE_PACKAGE_RECOMMENDS "libsdl2-2.0-0, adnet-server, xvfb")
set(CPACK_DEBIAN_ZINDLE_DESCRIPTION "fortune ball app for a touch-screen phone, in a simulator
Zindle is a fortune-telling ball: think of a question, shake the phone or
touch the ball, and an answer fades in over it. Under the ball sits an
AdNet banner. The zindle simulator runs the app in a desktop window (SDL2)
or headless from a script, printing the app's log.")

set(CPACK_DEBIAN_ADNET-SERVER_PACKAGE_NAME adnet-server)
set(CPACK_DEBIAN_ADNET-SERVER_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_ADNET-SERVER_DESCRIPTION "local ad network for developing and testing ad clients
adnet-server serves, on the loopback interface only, a rotation of sample
ads of every kind the AdNet ad client shows (text, picture, flex and search
ads), their pictures and landing pages, click answers and impression
pixels, with one log line per request. Fault modes make every request fail
in a chosen way, and a file of answers replaces the rotation for tests.")

set(CPACK_DEBIAN_JSON_PACKAGE_NAME libzindle-json)
set(CPACK_DEBIAN_JSON_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_JSON_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers)
set(CPACK_DEBIAN_JSON_DESCRIPTION "small, lenient and fast JSON library for C++ (runtime)
Zindle's JSON library reads JSON into immutable shared values (dictionaries
keep their order) and writes them back. It comes with the Zindle foundation
library it is built on: values, run loop, files.")

set(CPACK_DEBIAN_JSON-DEV_PACKAGE_NAME libzindle-json-dev)
set(CPACK_DEBIAN_JSON-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_JSON-DEV_PACKAGE_DEPENDS "${json_dep}")
set(CPACK_DEBIAN_JSON-DEV_DESCRIPTION "small, lenient and fast JSON library for C++ (development)
Headers, the CMake package (find_package(Zindle), target Zindle::json) and
the pkg-config file zindle-json of Zindle's JSON library, and jsontool,
which prints what the library makes of a JSON file.")

set(CPACK_DEBIAN_ADNET_PACKAGE_NAME libadnet)
set(CPACK_DEBIAN_ADNET_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_ADNET_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers)
set(CPACK_DEBIAN_ADNET_PACKAGE_DEPENDS "${json_dep}")
set(CPACK_DEBIAN_ADNET_PACKAGE_RECOMMENDS "xvfb")
set(CPACK_DEBIAN_ADNET_DESCRIPTION "AdNet ad client library for apps (runtime)
The AdNet ad client shows banner ads in an app: it asks the ad network for
ads, draws classic and flex banners, counts impressions and carries out
clicks (web pages in an embedded browser, calls, store links). It comes
with the Zindle platform libraries it stands on (HTTP, drawing, views,
devices, the web view) and the web engine module the web view loads.")

set(CPACK_DEBIAN_ADNET-DEV_PACKAGE_NAME libadnet-dev)
set(CPACK_DEBIAN_ADNET-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_ADNET-DEV_PACKAGE_DEPENDS "${adnet_dep}, libzindle-json-dev (= ${ZINDLE_DEB_VERSION})")
set(CPACK_DEBIAN_ADNET-DEV_DESCRIPTION "AdNet ad client library for apps (development)
Headers, the CMake targets (find_package(Zindle), target Zindle::adclient)
and the pkg-config file adnet of the AdNet ad client and the platform
libraries under it.")

include(CPack)
