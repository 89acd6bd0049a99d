# The time stamped into packages and archives: SOURCE_DATE_EPOCH when set,
# else the last commit's time, else (in a source tarball, whose files carry
# the commit's time) this file's.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(SKARVEL_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE SKARVEL_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT SKARVEL_EPOCH MATCHES "^[0-9]+$")
    file(TIMESTAMP ${PROJECT_SOURCE_DIR}/CMakeLists.txt SKARVEL_EPOCH "%s" UTC)
  endif()
endif()
# Rewritten only when the time changes, so that what is stamped with it is
# made again then.
set(SKARVEL_EPOCH_FILE ${CMAKE_BINARY_DIR}/source_date_epoch)
file(CONFIGURE OUTPUT ${SKARVEL_EPOCH_FILE} CONTENT "${SKARVEL_EPOCH}\n")
