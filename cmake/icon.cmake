# The window's icon, linked into the program as the Windows exe links in its
# icon resource: data/skarvel.svg drawn at 64x64 by rsvg-convert, its pixels
# written out as C++ by tools/icon_source.cpp.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_package(ZLIB REQUIRED)
add_executable(icon_source tools/icon_source.cpp)
target_link_libraries(icon_source PRIVATE ZLIB::ZLIB skarvel_flags)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/window_icon.cpp
  COMMAND ${RSVG_CONVERT} -w 64 -h 64 -o ${CMAKE_BINARY_DIR}/window_icon.png
          ${PROJECT_SOURCE_DIR}/data/skarvel.svg
  COMMAND icon_source ${CMAKE_BINARY_DIR}/window_icon.png ${CMAKE_BINARY_DIR}/window_icon.cpp
  DEPENDS ${PROJECT_SOURCE_DIR}/data/skarvel.svg icon_source
  VERBATIM)
target_sources(skarvel PRIVATE ${CMAKE_BINARY_DIR}/window_icon.cpp)
