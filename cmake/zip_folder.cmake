# Zips the files of FOLDER (not their compressed copies), at the zip's root, into ZIP_FILE so that the same
# files always give the same bytes: a copy of each is stamped with EPOCH (in
# UTC, as zip keeps local times) and made readable by all, the names go in in
# order, and zip's extra fields (owners, exact times) are left out.
#   cmake -DFOLDER=dir -DZIP_FILE=out.zip -DEPOCH=seconds -DZIP=zip -P zip_folder.cmake
set(stage ${ZIP_FILE}.files)
file(REMOVE_RECURSE ${stage})
file(COPY ${FOLDER}/ DESTINATION ${stage})
file(GLOB_RECURSE names RELATIVE ${stage} LIST_DIRECTORIES false ${stage}/*)
list(FILTER names EXCLUDE REGEX "\\.(gz|br)$")
list(SORT names)
foreach(name IN LISTS names)
  file(CHMOD ${stage}/${name} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  execute_process(COMMAND touch -d @${EPOCH} ${stage}/${name} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(REMOVE ${ZIP_FILE})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP} -q -X -D ${ZIP_FILE} ${names}
                WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${stage})
