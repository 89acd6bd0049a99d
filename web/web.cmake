# The browser build, configured with emcmake: the game and the kit's plain
# code as on the desktop, with the web host, compiled to WebAssembly. The
# folder SKARVEL_WEB_DIR then holds the whole site: index.html, page.js,
# page.css, skarvel.js and skarvel.wasm, each with its .gz (and .br).

skarvel_kit(kit_web kit/host_web.cpp)

add_executable(skarvel game/main.cpp)
target_link_libraries(skarvel PRIVATE game kit_web)
skarvel_program(skarvel)
# Asyncify lets the timer's wait sleep in the browser. Only main, the frame
# and the wait are on the stack then, all direct calls, so calls through
# pointers need no instrumenting.
target_link_options(skarvel PRIVATE
  -sASYNCIFY
  -sASYNCIFY_IGNORE_INDIRECT
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH)
set_target_properties(skarvel PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SKARVEL_WEB_DIR})

# The page with its script and style (files of their own, for the page's
# Content-Security-Policy), and the desktop's icon as its icon.
set(SKARVEL_PAGE_FILES web/index.html web/page.css web/noscript.css data/skarvel.svg)
set(SKARVEL_PAGE_OUTPUTS)
foreach(file ${SKARVEL_PAGE_FILES})
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${SKARVEL_WEB_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SKARVEL_WEB_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${file} ${SKARVEL_WEB_DIR}/${name}
    DEPENDS ${CMAKE_SOURCE_DIR}/${file})
  list(APPEND SKARVEL_PAGE_OUTPUTS ${SKARVEL_WEB_DIR}/${name})
endforeach()
# page.js is the page's scripts, one for each concern, joined in this order
# (what they share first, the loader last): one file, as browsers fetch at
# most six at a time from a host over HTTP/1.1, and on a phone's network each
# file past those costs a round trip before the game starts.
set(SKARVEL_PAGE_SCRIPTS lines.js layout.js touch.js fullscreen.js colours.js loader.js)
list(TRANSFORM SKARVEL_PAGE_SCRIPTS PREPEND ${CMAKE_SOURCE_DIR}/web/page/)
add_custom_command(OUTPUT ${SKARVEL_WEB_DIR}/page.js
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SKARVEL_WEB_DIR}
  COMMAND ${CMAKE_COMMAND} "-DPARTS=${SKARVEL_PAGE_SCRIPTS}" -DOUTPUT=${SKARVEL_WEB_DIR}/page.js
          -P ${CMAKE_SOURCE_DIR}/cmake/join_files.cmake
  DEPENDS ${SKARVEL_PAGE_SCRIPTS} ${CMAKE_SOURCE_DIR}/cmake/join_files.cmake
  VERBATIM)
list(APPEND SKARVEL_PAGE_OUTPUTS ${SKARVEL_WEB_DIR}/page.js)
add_custom_target(web_page ALL DEPENDS ${SKARVEL_PAGE_OUTPUTS})

# Every file of the site readable by all, and compressed beside itself.
find_program(GZIP gzip REQUIRED)
find_program(BROTLI brotli)
if(NOT BROTLI)
  set(BROTLI "")
  message(STATUS "No brotli: the site gets .gz files only")
endif()
set(SKARVEL_SITE_FILES index.html page.js page.css noscript.css skarvel.svg skarvel.js skarvel.wasm)
set(SKARVEL_SITE_STAMP ${CMAKE_BINARY_DIR}/site_files.stamp)
add_custom_command(OUTPUT ${SKARVEL_SITE_STAMP}
  COMMAND ${CMAKE_COMMAND} -DSITE=${SKARVEL_WEB_DIR} "-DFILES=${SKARVEL_SITE_FILES}" -DGZIP=${GZIP}
          -DBROTLI=${BROTLI} -P ${CMAKE_SOURCE_DIR}/cmake/site_files.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${SKARVEL_SITE_STAMP}
  DEPENDS skarvel ${SKARVEL_PAGE_OUTPUTS} ${CMAKE_SOURCE_DIR}/cmake/site_files.cmake
  VERBATIM)
add_custom_target(web_site_files ALL DEPENDS ${SKARVEL_SITE_STAMP})

# The site as one zip with index.html at its root, as games portals take it;
# they compress as they serve, so the .gz and .br stay out.
find_program(ZIP zip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/skarvel-web.zip
  COMMAND ${CMAKE_COMMAND} -DFOLDER=${SKARVEL_WEB_DIR} -DZIP_FILE=${CMAKE_BINARY_DIR}/skarvel-web.zip
          -DEPOCH=${SKARVEL_EPOCH} -DZIP=${ZIP} -P ${CMAKE_SOURCE_DIR}/cmake/zip_folder.cmake
  DEPENDS skarvel web_page ${SKARVEL_SITE_STAMP} ${CMAKE_SOURCE_DIR}/cmake/zip_folder.cmake ${SKARVEL_EPOCH_FILE}
  VERBATIM)
add_custom_target(web_zip ALL DEPENDS ${CMAKE_BINARY_DIR}/skarvel-web.zip)
