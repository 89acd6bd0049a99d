# Joins the files PARTS, in order, into OUTPUT, each under a line naming it,
# so that an error's line in the joined file is easy to trace back.
#   cmake -DPARTS="a;b" -DOUTPUT=out -P join_files.cmake
set(joined "")
foreach(part IN LISTS PARTS)
  file(READ ${part} text)
  get_filename_component(name ${part} NAME)
  string(APPEND joined "// --- ${name} ---\n${text}")
endforeach()
file(WRITE ${OUTPUT}.part "${joined}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
