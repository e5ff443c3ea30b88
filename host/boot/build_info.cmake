# Writes the build-info header (script mode, run by every build): the source revision, and the
# build time of the first build at that revision. The header is rewritten only when HEAD has
# moved (or the version changed), so nothing recompiles otherwise.
# Inputs: SOURCE_DIR, TEMPLATE, OUTPUT, PROJECT_VERSION.
execute_process(COMMAND git rev-parse --short=12 HEAD
  WORKING_DIRECTORY ${SOURCE_DIR}
  OUTPUT_VARIABLE VORLAN_COMMIT_SHA OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT VORLAN_COMMIT_SHA)
  set(VORLAN_COMMIT_SHA "editor")
endif()
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} current)
  string(FIND "${current}" "kCommitSha = \"${VORLAN_COMMIT_SHA}\"" shaAt)
  string(FIND "${current}" "kVersion = \"${PROJECT_VERSION}\"" versionAt)
  if(shaAt GREATER_EQUAL 0 AND versionAt GREATER_EQUAL 0)
    return()
  endif()
endif()
string(TIMESTAMP VORLAN_BUILD_TIME "%a, %d %b %Y %H:%M:%S GMT" UTC)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
