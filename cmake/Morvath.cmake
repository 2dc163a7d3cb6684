# Build rules shared by every module: one warning set, one sanitizer switch,
# modules as OBJECT libraries so self-registering statics always link.

add_library(morvath_options INTERFACE)
target_compile_options(morvath_options INTERFACE
  -Wall -Wextra -Wpedantic -Werror -Wshadow -Wnon-virtual-dtor
  -Wno-missing-field-initializers
  -ffp-contract=off -fno-strict-aliasing)
target_compile_definitions(morvath_options INTERFACE $<$<CONFIG:Release,RelWithDebInfo>:KS_ASSERTS=1>)
target_include_directories(morvath_options INTERFACE ${PROJECT_SOURCE_DIR})

# lld links the large sanitized test binaries in about half the time GNU ld
# takes. Builds without it still link, more slowly.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld MORVATH_HAS_LLD)
if(MORVATH_HAS_LLD)
  target_link_options(morvath_options INTERFACE -fuse-ld=lld)
endif()

if(MORVATH_FUZZ)
  # Coverage for every module, not only the harness; the harness adds the
  # fuzzer's main itself.
  target_compile_options(morvath_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(MORVATH_TSAN)
  # GCC warns that it cannot model standalone fences; the code that uses one
  # also orders through atomics, which the sanitizer does see.
  target_compile_options(morvath_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  target_link_options(morvath_options INTERFACE -fsanitize=thread)
  target_compile_definitions(morvath_options INTERFACE KS_TSAN=1)
endif()
if(MORVATH_SANITIZE OR MORVATH_FUZZ)
  target_compile_options(morvath_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(morvath_options INTERFACE -fsanitize=address,undefined)
  target_compile_definitions(morvath_options INTERFACE KS_SANITIZE=1)
endif()

option(MORVATH_UNITY "Compile modules as unity builds (sources joined in batches)" OFF)
set(MORVATH_UNITY_BATCH 8 CACHE STRING "Module sources joined into one unity source")

# morvath_module(<target> [DIRS <dirs>...] [DEPENDS <targets>...])
# Compiles every .cpp of the given folders (default: the calling folder) into an
# OBJECT library. Sources are globbed so that parallel work on one module never
# fights over a list here. CMake passes the objects of an OBJECT library only to
# its direct consumers, so each module records its whole chain of modules and
# morvath_link() links the chain.
function(morvath_module target)
  cmake_parse_arguments(M "" "" "DIRS;DEPENDS" ${ARGN})
  if(NOT M_DIRS)
    set(M_DIRS .)
  endif()
  set(srcs)
  foreach(d IN LISTS M_DIRS)
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  # A module folder set up ahead of its first source makes no target yet, so
  # everything built on it (tests, benchmarks) is skipped until it has code.
  if(NOT srcs)
    return()
  endif()
  add_library(${target} OBJECT ${srcs})
  target_link_libraries(${target} PUBLIC morvath_options ${M_DEPENDS})
  if(MORVATH_UNITY)
    # A module's sources share most of their headers; a batch parses them once.
    # File-local names therefore differ between the sources of one module.
    # GCC takes every source of a batch after the first for a header and would
    # warn of each type in an anonymous namespace that another type holds.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${MORVATH_UNITY_BATCH})
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  set(chain ${target})
  foreach(dep IN LISTS M_DEPENDS)
    if(TARGET ${dep})
      get_target_property(dep_chain ${dep} MORVATH_CHAIN)
      if(dep_chain)
        list(APPEND chain ${dep_chain})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES chain)
  set_target_properties(${target} PROPERTIES MORVATH_CHAIN "${chain}")
  set_property(GLOBAL APPEND PROPERTY MORVATH_ALL_MODULES ${target})
endfunction()

# morvath_link(<executable> <modules>...): links the modules and every module
# they stand on.
function(morvath_link exe)
  set(all)
  foreach(lib IN LISTS ARGN)
    get_target_property(chain ${lib} MORVATH_CHAIN)
    if(chain)
      list(APPEND all ${chain})
    else()
      list(APPEND all ${lib})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES all)
  target_link_libraries(${exe} PRIVATE ${all})
endfunction()

option(MORVATH_TEST_PCH "Compile test binaries over a precompiled header" ON)

# What nearly every test source includes, parsed once per test binary: the
# test framework alone preprocesses to ~100k lines.
set(MORVATH_TEST_PCH_HEADERS <gtest/gtest.h> <atomic> <cstdint> <cstring> <functional> <memory> <string> <thread> <vector>)

# The test binaries a configuration builds; empty builds them all. The quick
# optimised run of the test command builds a few, because every test already
# runs in the sanitizer build.
set(MORVATH_TESTS "" CACHE STRING "Test binaries to build (empty: all)")
option(MORVATH_TEST_UNITY "Compile test binaries as unity builds (sources joined in batches)" ON)
set(MORVATH_TEST_UNITY_BATCH 8 CACHE STRING "Test sources joined into one unity source")

# The compile flags of test code; the shared precompiled header is built with
# the same, or GCC would refuse it.
function(morvath_test_flags target)
  if(MORVATH_TEST_PCH)
    # ccache caches sources over a GCC precompiled header only in this mode.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess>)
  endif()
  if(MORVATH_TEST_UNITY)
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  if(MORVATH_SANITIZE OR MORVATH_TSAN)
    # The sanitizers watch the code under test, which keeps its optimisation;
    # the test code itself compiles in half the time unoptimised.
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# morvath_test(<name> LIBS <targets>... [FOLDERS <dirs>...])
# One GoogleTest executable per module, from every .cpp under the given test
# folders, linked with the test application hooks.
function(morvath_test name)
  cmake_parse_arguments(T "" "" "LIBS;FOLDERS" ${ARGN})
  if(MORVATH_TESTS AND NOT name IN_LIST MORVATH_TESTS)
    return()
  endif()
  set(srcs)
  foreach(d IN LISTS T_FOLDERS)
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  add_executable(${name} ${srcs})
  morvath_link(${name} ${T_LIBS})
  target_link_libraries(${name} PRIVATE morvath_testapp GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  if(MORVATH_TEST_PCH)
    # Every test binary compiles with the same flags, so one header serves them
    # all: built once, not once a binary. Its owner is a program, as the tests
    # are, since GCC refuses a header built position-independent for a library.
    if(NOT TARGET morvath_test_pch)
      file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/morvath_test_pch.cpp CONTENT "int main() { return 0; }\n")
      add_executable(morvath_test_pch ${PROJECT_BINARY_DIR}/morvath_test_pch.cpp)
      target_link_libraries(morvath_test_pch PRIVATE morvath_options GTest::gtest GTest::gmock Threads::Threads)
      target_precompile_headers(morvath_test_pch PRIVATE ${MORVATH_TEST_PCH_HEADERS})
      morvath_test_flags(morvath_test_pch)
    endif()
    target_precompile_headers(${name} REUSE_FROM morvath_test_pch)
  endif()
  morvath_test_flags(${name})
  if(MORVATH_TEST_UNITY)
    # Test sources repeat the same engine headers and framework templates; a
    # batch parses and emits them once. A file-local helper named like one in
    # another test source of the binary goes in a namespace named after its
    # file. GCC takes every source of a batch after the first for a header
    # and would warn of each fixture in an anonymous namespace.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${MORVATH_TEST_UNITY_BATCH})
  endif()
  # Tests that compare writers with checked-in files find the tree here.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 ENVIRONMENT "MORVATH_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
