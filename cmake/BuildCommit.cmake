# Writes OUTPUT, a header defining ZINDLE_BUILD_COMMIT: the commit SOURCE_DIR is checked out
# at ("-dirty" after it when tracked files differ), or "unknown" outside a git checkout.
# Run with `cmake -DSOURCE_DIR=... -DOUTPUT=... -P BuildCommit.cmake` at every build; the
# file is rewritten only when its text changes, so an unchanged commit rebuilds nothing.
set(commit "unknown")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND "${GIT_EXECUTABLE}" --no-optional-locks -C "${SOURCE_DIR}"
                          describe --always --dirty --abbrev=12 --exclude=*
                  OUTPUT_VARIABLE described RESULT_VARIABLE failed
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed AND described MATCHES "^[0-9a-f]+(-dirty)?$")
    set(commit "${described}")
  endif()
endif()
set(text "#pragma once\n#define ZINDLE_BUILD_COMMIT \"${commit}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
