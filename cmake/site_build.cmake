# Makes the browser build's site from its plain files: one digest of them
# all names the build, every file but the page and the worker carries it in
# its name (page.css becomes page.<digest>.css), and the page, the scripts
# and the manifest name each other so. A host may then keep those files for
# a year: a new build's page names new files, never a mix of two builds.
# The worker is written from its template with the digest and the list of
# the build's files. The same plain files give the same site, byte for byte.
#   cmake -DPLAIN=dir -DSITE=dir -DFILES="index.html;page.js;..." -DWORKER=web/sw.js -P site_build.cmake
cmake_policy(VERSION 3.25)
set(lines "")
set(sorted ${FILES})
list(SORT sorted)
foreach(name IN LISTS sorted)
  file(SHA256 ${PLAIN}/${name} hash)
  string(APPEND lines "${name} ${hash}\n")
endforeach()
file(SHA256 ${WORKER} hash)
string(APPEND lines "sw.js ${hash}\n")
string(SHA256 digest "${lines}")
string(SUBSTRING ${digest} 0 16 digest)

# The names the site had before: files of other builds, and of the plain
# layout, go; a folder given to a web server holds one build.
string(REPEAT "[0-9a-f]" 16 hex)
file(GLOB old RELATIVE ${SITE} ${SITE}/*)
foreach(name IN LISTS old)
  string(REGEX REPLACE "\\.(gz|br)$" "" plain ${name})
  if(plain MATCHES "\\.${hex}\\.[A-Za-z]+$" OR plain IN_LIST FILES OR plain STREQUAL "sw.js")
    file(REMOVE ${SITE}/${name})
  endif()
endforeach()
file(MAKE_DIRECTORY ${SITE})

set(renamed "")
foreach(name IN LISTS FILES)
  if(name STREQUAL "index.html")
    set(versioned_${name} ${name})
  else()
    string(REGEX REPLACE "^(.*)\\.([^.]+)$" "\\1.${digest}.\\2" versioned_${name} ${name})
    list(APPEND renamed ${name})
  endif()
endforeach()

# A file is named in quotes, as an attribute, a string or an import: "x",
# 'x', "./x". Words in the page's text stay as they are.
function(rewrite text out)
  foreach(name IN LISTS renamed)
    foreach(quoted "\"${name}\"" "'${name}'" "\"./${name}\"" "'./${name}'")
      string(REPLACE ${name} ${versioned_${name}} versioned "${quoted}")
      string(REPLACE "${quoted}" "${versioned}" text "${text}")
    endforeach()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(listed "\"./\"")
foreach(name IN LISTS FILES)
  set(target ${SITE}/${versioned_${name}})
  if(name MATCHES "\\.(html|js|css|webmanifest)$")
    file(READ ${PLAIN}/${name} text)
    rewrite("${text}" text)
    file(WRITE ${target} "${text}")
  else()
    file(COPY_FILE ${PLAIN}/${name} ${target})
  endif()
  if(NOT name STREQUAL "index.html")
    string(APPEND listed ", \"${versioned_${name}}\"")
  endif()
endforeach()

file(READ ${WORKER} worker)
string(REPLACE "@BUILD@" ${digest} worker "${worker}")
string(REPLACE "@FILES@" "${listed}" worker "${worker}")
file(WRITE ${SITE}/sw.js "${worker}")
message(STATUS "The site's build: ${digest}")
