# The browser build, configured with emcmake: the game and the kit's plain
# code as on the desktop, with the web host, compiled to WebAssembly. The
# folder SKARVEL_WEB_DIR then holds the whole site: index.html, the worker
# sw.js, and the build's files with its digest in their names (page.js,
# page.css, the manifest and icons, skarvel.js and skarvel.wasm), each with
# its .gz (and .br).

skarvel_kit(kit_web kit/host_web.cpp)
# Bulk memory: the frame's copies and fills run as single instructions rather
# than a call out to JavaScript for each row. Every browser that takes the
# page's 'wasm-unsafe-eval' has it.
foreach(target kit_plain kit_web game)
  target_compile_options(${target} PRIVATE -mbulk-memory)
endforeach()

add_executable(skarvel game/main.cpp)
target_link_libraries(skarvel PRIVATE game kit_web)
skarvel_program(skarvel)
# Asyncify lets the timer's wait sleep in the browser. Only main, the frame
# and the wait are on the stack then, all direct calls, so calls through
# pointers need no instrumenting.
target_link_options(skarvel PRIVATE
  -mbulk-memory
  -sASYNCIFY
  -sASYNCIFY_IGNORE_INDIRECT
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH)
# The build's plain files gather here; the site is made from them.
set(SKARVEL_PLAIN_DIR ${CMAKE_BINARY_DIR}/site-plain)
set_target_properties(skarvel PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SKARVEL_PLAIN_DIR})

# The page with its script and style (files of their own, for the page's
# Content-Security-Policy), its manifest, and the desktop's icon as its icon.
set(SKARVEL_PAGE_FILES web/index.html web/page.css web/noscript.css web/skarvel.webmanifest data/skarvel.svg)
set(SKARVEL_PAGE_OUTPUTS)
foreach(file ${SKARVEL_PAGE_FILES})
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${SKARVEL_PLAIN_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SKARVEL_PLAIN_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${file} ${SKARVEL_PLAIN_DIR}/${name}
    DEPENDS ${CMAKE_SOURCE_DIR}/${file})
  list(APPEND SKARVEL_PAGE_OUTPUTS ${SKARVEL_PLAIN_DIR}/${name})
endforeach()

# The installed app's icons, drawn from the same SVG: 192 and 512 pixels,
# and a maskable one whose drawing keeps inside the middle circle of 80%
# that every mask leaves, on black to the edges. rsvg-convert writes no
# time or name into a PNG, so they too are the same bytes at every build.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(SKARVEL_ICON_SVG ${CMAKE_SOURCE_DIR}/data/skarvel.svg)
set(SKARVEL_ICONS
  "icon-192.png|-w 192 -h 192"
  "icon-512.png|-w 512 -h 512"
  "icon-maskable.png|-w 410 -h 410 --page-width 512 --page-height 512 --left 51 --top 51 -b black")
foreach(icon ${SKARVEL_ICONS})
  string(REPLACE "|" ";" icon ${icon})
  list(GET icon 0 name)
  list(GET icon 1 options)
  separate_arguments(options UNIX_COMMAND ${options})
  add_custom_command(OUTPUT ${SKARVEL_PLAIN_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SKARVEL_PLAIN_DIR}
    COMMAND ${RSVG_CONVERT} ${options} ${SKARVEL_ICON_SVG} -o ${SKARVEL_PLAIN_DIR}/${name}
    DEPENDS ${SKARVEL_ICON_SVG}
    VERBATIM)
  list(APPEND SKARVEL_PAGE_OUTPUTS ${SKARVEL_PLAIN_DIR}/${name})
endforeach()
# page.js is the page's scripts, one for each concern, joined in this order
# (what they share first, the loader last): one file, as browsers fetch at
# most six at a time from a host over HTTP/1.1, and on a phone's network each
# file past those costs a round trip before the game starts.
set(SKARVEL_PAGE_SCRIPTS lines.js layout.js touch.js fullscreen.js colours.js offline.js loader.js)
list(TRANSFORM SKARVEL_PAGE_SCRIPTS PREPEND ${CMAKE_SOURCE_DIR}/web/page/)
add_custom_command(OUTPUT ${SKARVEL_PLAIN_DIR}/page.js
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SKARVEL_PLAIN_DIR}
  COMMAND ${CMAKE_COMMAND} "-DPARTS=${SKARVEL_PAGE_SCRIPTS}" -DOUTPUT=${SKARVEL_PLAIN_DIR}/page.js
          -P ${CMAKE_SOURCE_DIR}/cmake/join_files.cmake
  DEPENDS ${SKARVEL_PAGE_SCRIPTS} ${CMAKE_SOURCE_DIR}/cmake/join_files.cmake
  VERBATIM)
list(APPEND SKARVEL_PAGE_OUTPUTS ${SKARVEL_PLAIN_DIR}/page.js)
add_custom_target(web_page ALL DEPENDS ${SKARVEL_PAGE_OUTPUTS})

# The site: the build's digest in every name but the page's and the
# worker's; then every file readable by all, and compressed beside itself.
find_program(GZIP gzip REQUIRED)
find_program(BROTLI brotli)
if(NOT BROTLI)
  set(BROTLI "")
  message(STATUS "No brotli: the site gets .gz files only")
endif()
set(SKARVEL_PLAIN_FILES index.html page.js page.css noscript.css skarvel.webmanifest skarvel.svg icon-192.png icon-512.png
                        icon-maskable.png skarvel.js skarvel.wasm)
set(SKARVEL_SITE_STAMP ${CMAKE_BINARY_DIR}/site_files.stamp)
add_custom_command(OUTPUT ${SKARVEL_SITE_STAMP}
  COMMAND ${CMAKE_COMMAND} -DPLAIN=${SKARVEL_PLAIN_DIR} -DSITE=${SKARVEL_WEB_DIR} "-DFILES=${SKARVEL_PLAIN_FILES}"
          -DWORKER=${CMAKE_SOURCE_DIR}/web/sw.js -P ${CMAKE_SOURCE_DIR}/cmake/site_build.cmake
  COMMAND ${CMAKE_COMMAND} -DSITE=${SKARVEL_WEB_DIR} -DGZIP=${GZIP} -DBROTLI=${BROTLI}
          -P ${CMAKE_SOURCE_DIR}/cmake/site_files.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${SKARVEL_SITE_STAMP}
  DEPENDS skarvel ${SKARVEL_PAGE_OUTPUTS} ${CMAKE_SOURCE_DIR}/web/sw.js ${CMAKE_SOURCE_DIR}/cmake/site_build.cmake
          ${CMAKE_SOURCE_DIR}/cmake/site_files.cmake
  VERBATIM)
add_custom_target(web_site_files ALL DEPENDS ${SKARVEL_SITE_STAMP})

# The site as one zip with index.html at its root, as games portals take it;
# they compress as they serve, so the .gz and .br stay out.
find_program(ZIP zip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/skarvel-web.zip
  COMMAND ${CMAKE_COMMAND} -DFOLDER=${SKARVEL_WEB_DIR} -DZIP_FILE=${CMAKE_BINARY_DIR}/skarvel-web.zip
          -DEPOCH=${SKARVEL_EPOCH} -DZIP=${ZIP} -P ${CMAKE_SOURCE_DIR}/cmake/zip_folder.cmake
  DEPENDS ${SKARVEL_SITE_STAMP} ${CMAKE_SOURCE_DIR}/cmake/zip_folder.cmake ${SKARVEL_EPOCH_FILE}
  VERBATIM)
add_custom_target(web_zip ALL DEPENDS ${CMAKE_BINARY_DIR}/skarvel-web.zip)
# The site's files are made once, by their own target, not by both.
add_dependencies(web_zip web_site_files)
