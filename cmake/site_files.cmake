# Finishes the browser build's site: each file readable by all (a web server
# seldom runs as the builder, whose umask may be 077), and beside each a .gz
# and, where brotli is found, a .br, for servers that send them as they are
# (PNGs are compressed already).
# gzip -n keeps the name and time out, so the same file gives the same bytes.
#   cmake -DSITE=dir -DGZIP=gzip [-DBROTLI=brotli] -P site_files.cmake
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(GLOB names RELATIVE ${SITE} LIST_DIRECTORIES false ${SITE}/*)
list(FILTER names EXCLUDE REGEX "\\.(gz|br)$")
foreach(name IN LISTS names)
  set(file ${SITE}/${name})
  if(name MATCHES "\\.png$")
    file(CHMOD ${file} PERMISSIONS ${readable})
    continue()
  endif()
  execute_process(COMMAND ${GZIP} -9 -n -c ${file} OUTPUT_FILE ${file}.gz COMMAND_ERROR_IS_FATAL ANY)
  file(CHMOD ${file} ${file}.gz PERMISSIONS ${readable})
  if(BROTLI)
    execute_process(COMMAND ${BROTLI} -q 11 -c ${file} OUTPUT_FILE ${file}.br COMMAND_ERROR_IS_FATAL ANY)
    file(CHMOD ${file}.br PERMISSIONS ${readable})
  endif()
endforeach()
file(CHMOD ${SITE} PERMISSIONS ${readable} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
