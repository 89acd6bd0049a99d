# The Windows build: the game and the kit's plain code, line for line as on
# Linux, over a host of its own on the Win32 API. It needs no SDL and builds
# no tests (those run on Linux, driving this exe under Wine).
skarvel_kit(kit_win32 kit/host_win32.cpp)
target_link_libraries(kit_win32 PRIVATE winmm imm32)

# A GUI program (no console), linked statically so that it needs no DLL but
# Windows' own; the resources give it its icon and its manifest. The linker
# stamps no time into it, so that two builds give the same bytes.
enable_language(RC)
add_executable(skarvel WIN32 game/main.cpp windows/skarvel.rc)
target_link_libraries(skarvel PRIVATE game kit_win32)
skarvel_program(skarvel)
target_link_options(skarvel PRIVATE -static LINKER:--no-insert-timestamp
                    $<$<NOT:$<CONFIG:Debug>>:-s>)
set_target_properties(skarvel PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
set_property(SOURCE windows/skarvel.rc APPEND PROPERTY OBJECT_DEPENDS
             ${CMAKE_SOURCE_DIR}/windows/skarvel.ico ${CMAKE_SOURCE_DIR}/windows/skarvel.manifest)

# What a player downloads: the exe, a short readme and the licence.
find_program(ZIP zip REQUIRED)
set(zip_dir ${CMAKE_BINARY_DIR}/zip)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/skarvel-windows.zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${zip_dir}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_dir}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:skarvel> ${zip_dir}/skarvel.exe
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/windows/README.txt ${zip_dir}/README.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/LICENSE ${zip_dir}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -DFOLDER=${zip_dir} -DZIP_FILE=${CMAKE_BINARY_DIR}/skarvel-windows.zip
          -DEPOCH=${SKARVEL_EPOCH} -DZIP=${ZIP} -P ${CMAKE_SOURCE_DIR}/cmake/zip_folder.cmake
  DEPENDS skarvel ${CMAKE_SOURCE_DIR}/windows/README.txt ${CMAKE_SOURCE_DIR}/LICENSE
          ${CMAKE_SOURCE_DIR}/cmake/zip_folder.cmake ${SKARVEL_EPOCH_FILE}
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${CMAKE_BINARY_DIR}/skarvel-windows.zip)

# The floors of the key-to-picture bench under Wine (bench/wine_latency.sh);
# built only when asked for.
add_executable(answer_win32 WIN32 EXCLUDE_FROM_ALL bench/answer_win32.cpp)
target_link_libraries(answer_win32 PRIVATE winmm)
target_link_options(answer_win32 PRIVATE -static -municode)
set_target_properties(answer_win32 PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
