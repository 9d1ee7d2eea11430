# Build conventions shared by every folder: warnings, sanitizers, one library and one test program per
# subsystem folder, fuzz targets and their corpus replay.

add_compile_options(-Wall -Wextra)

# lld links the large sanitizer programs several times faster than the default linker.
find_program(QUILLORY_LLD ld.lld)
if(QUILLORY_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(QUILLORY_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(QUILLORY_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUILLORY_FUZZ needs clang (CXX=clang++)")
  endif()
  # An undefined-behaviour report ends the run like a crash, so that the fuzzer keeps its input.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The standard headers that nearly every unit includes. Parsing them took a third to a half of a
# library unit's compile time, so they are precompiled once for the libraries and once for the tests.
set(QUILLORY_COMMON_HEADERS <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <functional>
  <map> <memory> <mutex> <optional> <span> <string> <string_view> <unordered_map> <unordered_set> <utility>
  <variant> <vector>)

# quillory_test_code(TARGET): test code costs far more to compile than to run, so the sanitizer build
# leaves it unoptimised and uninstrumented; the code under test keeps both sanitizers, and the sanitizer
# runtime still checks every allocation and library call the tests make.
# Every test target shares these flags: the test programs reuse the test main's precompiled header.
function(quillory_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
  if(QUILLORY_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=address,undefined)
  endif()
endfunction()

# quillory_library(NAME [DEPS ...]): the static library of the calling folder, built from every .cpp in
# it; the repository root is the include root ("core/Binio.h").
function(quillory_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  quillory_library_units(${name})
  quillory_common_header(${name})
endfunction()

# A library unit of eight files costs half the CPU time of the eight compiled apart, as they parse the
# same headers once. File-local names must therefore stay unique within a library; QUILLORY_UNITY=OFF
# compiles every file alone to prove each one still includes what it uses.
option(QUILLORY_UNITY "Compile each library's files eight to a unit" ON)
function(quillory_library_units target)
  if(QUILLORY_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

# quillory_common_header(TARGET): the library reuses the one precompiled header of the common headers.
function(quillory_common_header target)
  if(NOT TARGET quillory_pch)
    add_library(quillory_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/Pch.cpp)
    target_precompile_headers(quillory_pch PRIVATE ${QUILLORY_COMMON_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM quillory_pch)
endfunction()

# quillory_tests(NAME [DEPS ...]): one test program from every .cpp in the folder's tests/, registered
# with CTest suite by suite (cmake/GtestSuites.cmake lists the suites when CTest starts).
function(quillory_tests name)
  if(NOT QUILLORY_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} quillory_testfakes quillory_testmain)
  # The test files of a folder are compiled sixteen at a time in one unit: they share their headers and the
  # test framework's template code. Their file-local names must therefore differ.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  target_compile_definitions(${name} PRIVATE QUILLORY_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  quillory_test_code(${name})
  target_precompile_headers(${name} REUSE_FROM quillory_testmain)
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  file(GENERATE OUTPUT "${suites_file}" CONTENT
    "set(TEST_PROGRAM [==[$<TARGET_FILE:${name}>]==])\nset(TEST_WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])\ninclude([==[${PROJECT_SOURCE_DIR}/cmake/GtestSuites.cmake]==])\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${suites_file}")
endfunction()

# quillory_fuzz_target(NAME SOURCE [DEPS ...]): with QUILLORY_FUZZ a libFuzzer program fuzz_NAME;
# otherwise its entry point joins the one replay program, which feeds every file of fuzz/corpus/NAME to
# it in a test of its own. Both link the test fakes that fuzz hosts install.
function(quillory_fuzz_target name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(QUILLORY_FUZZ)
    add_executable(fuzz_${name} ${source})
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS} quillory_testfakes)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  elseif(QUILLORY_TESTS)
    if(NOT TARGET fuzz_replay)
      # One program for every target: linking the sanitizer libraries once instead of once per target.
      add_executable(fuzz_replay ${PROJECT_SOURCE_DIR}/fuzz/Replay.cpp)
      target_link_libraries(fuzz_replay PRIVATE quillory_testfakes)
      quillory_test_code(fuzz_replay)
      cmake_language(DEFER DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} CALL quillory_fuzz_replay_table)
    endif()
    # Each target keeps the libFuzzer entry point's name in its source; here it gets a name of its own.
    set_source_files_properties(${source} PROPERTIES COMPILE_DEFINITIONS LLVMFuzzerTestOneInput=QuilloryFuzz_${name})
    target_sources(fuzz_replay PRIVATE ${source})
    target_link_libraries(fuzz_replay PRIVATE ${ARG_DEPS})
    set_property(GLOBAL APPEND PROPERTY QUILLORY_FUZZ_NAMES ${name})
    add_test(NAME fuzz_replay.${name} COMMAND fuzz_replay ${name} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  endif()
endfunction()

# The replay program's table of entry points by target name, written once every target is known.
function(quillory_fuzz_replay_table)
  get_property(names GLOBAL PROPERTY QUILLORY_FUZZ_NAMES)
  set(declarations "")
  set(rows "")
  foreach(name IN LISTS names)
    string(APPEND declarations "extern \"C\" int QuilloryFuzz_${name}(const uint8_t* data, size_t size);\n")
    string(APPEND rows "    {\"${name}\", QuilloryFuzz_${name}},\n")
  endforeach()
  set(table ${CMAKE_CURRENT_BINARY_DIR}/Replaytable.cpp)
  file(GENERATE OUTPUT ${table} CONTENT "// Generated by cmake/Quillory.cmake.
#include \"fuzz/Replay.h\"

${declarations}
const FuzzEntry kFuzzEntries[] = {
${rows}    {nullptr, nullptr},
};
")
  target_sources(fuzz_replay PRIVATE ${table})
endfunction()
