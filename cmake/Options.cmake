option(KZ_BUILD_TESTS "Build the test suite" ON)
option(KZ_BUILD_BENCHMARKS "Build the benchmarks (Google Benchmark)" ON)
option(KZ_WERROR "Treat compiler warnings as errors" OFF)
option(KZ_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
set(KZ_SANITIZE "" CACHE STRING "Sanitizers to build with: '', 'address,undefined' or 'thread'")

add_compile_options(-Wall -Wextra -Wpedantic)
if(KZ_WERROR)
  add_compile_options(-Werror)
endif()

if(KZ_SANITIZE)
  add_compile_options(-fsanitize=${KZ_SANITIZE} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${KZ_SANITIZE})
  if(KZ_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()

# Every subsystem library is static and named kz_<subsystem>; UI parts carry _ui.
function(kz_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# Rebuilds of the several build trees (normal, sanitizers) share one compiler cache when ccache
# is installed; it changes nothing about what is built.
# Paths are hashed relative to the source tree, so a fresh clone elsewhere (as CI makes) reuses
# what an earlier build compiled; debug info of such a hit names the earlier build's folder.
find_program(KZ_CCACHE ccache)
if(KZ_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
                                  CCACHE_NOHASHDIR=true ${KZ_CCACHE})
endif()
