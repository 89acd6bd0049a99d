# skarvel_flags: the compile and link flags of every target built here, set
# per target by linking it (the kit's and the game's libraries pass it on to
# whatever links them): warnings, warnings as errors, sanitizers, hardening
# and the paths kept out of the binaries.
include(CheckCXXCompilerFlag)

# The options they follow are declared in options.cmake.

add_library(skarvel_flags INTERFACE)
target_compile_options(skarvel_flags INTERFACE -Wall -Wextra $<$<BOOL:${SKARVEL_WERROR}>:-Werror>)
if(SKARVEL_SANITIZE)
  target_compile_options(skarvel_flags INTERFACE -fsanitize=address,undefined
                         -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(skarvel_flags INTERFACE -fsanitize=address,undefined)
endif()

# Each function and datum in a section of its own, so that a program can
# keep only what it calls (skarvel_program below).
target_compile_options(skarvel_flags INTERFACE -ffunction-sections -fdata-sections)

# The build folders stay out of file names in assertions and debug data, so
# that two builds in different folders give the same bytes.
target_compile_options(skarvel_flags INTERFACE -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.
                       -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)

if(SKARVEL_HARDEN AND NOT EMSCRIPTEN)
  target_compile_options(skarvel_flags INTERFACE -fstack-protector-strong -Wformat
                         -Werror=format-security)
  if(WIN32)
    # mingw-w64's stack protector lives in libssp, linked in like the rest.
    target_link_options(skarvel_flags INTERFACE -fstack-protector-strong)
  else()
    # Fortified calls need the optimiser; a debug build would only warn.
    target_compile_definitions(skarvel_flags INTERFACE
                               $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    # Not -fstack-clash-protection, which this dpkg-buildflags leaves out:
    # its probes cost the frame full of flames a sixth more.
    check_cxx_compiler_flag(-fcf-protection SKARVEL_HAS_CF_PROTECTION)
    if(SKARVEL_HAS_CF_PROTECTION)
      target_compile_options(skarvel_flags INTERFACE -fcf-protection)
    endif()
    target_link_options(skarvel_flags INTERFACE LINKER:-z,relro LINKER:-z,now)
    # PIE, and -fPIE rather than the -fPIC that CMake's own switch gives
    # static libraries: code built for a shared library may not inline its
    # own global functions, as another library could replace them.
    set(is_shared $<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>)
    target_compile_options(skarvel_flags INTERFACE $<$<NOT:${is_shared}>:-fPIE>)
    target_link_options(skarvel_flags INTERFACE
                        $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>)
  endif()
endif()

# GNU ld keeps every function's unwind table (.pdata) in a PE file, and with
# it the function, so --gc-sections drops nothing there; link-time
# optimisation leaves out what the program never calls instead.
if(WIN32)
  include(CheckIPOSupported)
  check_ipo_supported()
  foreach(config RELEASE RELWITHDEBINFO MINSIZEREL)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_${config} ON)
  endforeach()
endif()

# The desktop program is optimised whole at its link: an idle frame then
# runs through fewer calls, in fewer pages of code, after every sleep. The
# objects carry their plain code too, so tests and benchmarks link them as
# they are. Not with the sanitizers, nor in a debug build.
if(NOT WIN32 AND NOT EMSCRIPTEN AND NOT SKARVEL_SANITIZE)
  set(SKARVEL_WHOLE_PROGRAM $<NOT:$<CONFIG:Debug>>)
endif()
# skarvel_whole_program_objects(TARGET...): built to be optimised whole.
function(skarvel_whole_program_objects)
  if(DEFINED SKARVEL_WHOLE_PROGRAM)
    foreach(target ${ARGN})
      target_compile_options(${target} PRIVATE
                             "$<${SKARVEL_WHOLE_PROGRAM}:-flto=auto;-ffat-lto-objects>")
    endforeach()
  endif()
endfunction()

# skarvel_program(TARGET): what the shipped program links with beyond the
# flags: only the code it calls (the kit's resets, pixel reads and lent
# random source serve the headless host alone), and the C++ library as
# SKARVEL_STATIC_CXX says.
function(skarvel_program target)
  if(NOT EMSCRIPTEN)
    target_link_options(${target} PRIVATE LINKER:--gc-sections)
  endif()
  if(SKARVEL_STATIC_CXX AND NOT SKARVEL_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  if(DEFINED SKARVEL_WHOLE_PROGRAM)
    skarvel_whole_program_objects(${target})
    # The code is made again at the link, its debug data with it: the same
    # folders kept out of it as at compiling.
    target_link_options(${target} PRIVATE
                        "$<${SKARVEL_WHOLE_PROGRAM}:-flto=auto;-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.;-ffile-prefix-map=${CMAKE_BINARY_DIR}=.>")
  endif()
endfunction()
