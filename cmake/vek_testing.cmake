# GoogleTest: the system package natively; built from Debian's sources when cross-compiling.
if(CMAKE_CROSSCOMPILING)
  set(VEK_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources for cross builds")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VEK_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# Every test's time limit in seconds, so that a hang fails within minutes (CTest's own default
# is 1500 s). The slowest tests take seconds natively and under the sanitizers and under a minute
# under Wine; a test that needs longer sets its own TIMEOUT.
set(VEK_TEST_TIMEOUT 300 CACHE STRING "Time limit of each test, in seconds")

# Most of a test file's compile time goes to the standard library's headers and GoogleTest's:
# the test programs parse them once, as one precompiled header that a program of its own makes
# (one for each program would cost about what it saves), instead of once a file. The compiler
# refuses it, with an error, for a program whose flags it does not fit. A test file still
# includes what it uses: a build with the option off shows one that does not. Through a
# precompiled header g++ 12 forgets that the standard library's code is a system header's, so its
# optimiser's false bounds warnings there become errors: the few files that meet one compile
# without it (SKIP_PRECOMPILE_HEADERS).
option(VEK_PRECOMPILE_TEST_HEADERS "Precompile the headers that the test programs share" ON)
if(VEK_PRECOMPILE_TEST_HEADERS)
  add_executable(vek_test_headers ${PROJECT_SOURCE_DIR}/tests/support/shared_headers.cpp)
  vek_warnings(vek_test_headers)
  target_link_libraries(vek_test_headers PRIVATE GTest::gtest_main)
  target_precompile_headers(vek_test_headers PRIVATE
    <gtest/gtest.h> <algorithm> <chrono> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem>
    <fstream> <functional> <map> <memory> <set> <sstream> <stdexcept> <string> <thread> <utility>
    <vector>)
endif()

# One test program: links GoogleTest and registers its tests with CTest.
#   vek_add_test(NAME source... [PROPERTIES name value...])   PROPERTIES go to each of its tests
function(vek_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  vek_warnings(${name})
  target_link_libraries(${name} PRIVATE GTest::gtest_main)
  if(VEK_PRECOMPILE_TEST_HEADERS)
    target_precompile_headers(${name} REUSE_FROM vek_test_headers)
  endif()
  # A TIMEOUT among the test's own properties comes later and wins. Listing a program's tests is
  # held to the same limit: under Wine, on a loaded machine, a start alone can take a minute.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${VEK_TEST_TIMEOUT}
                       PROPERTIES TIMEOUT ${VEK_TEST_TIMEOUT} ${arg_PROPERTIES})
endfunction()

# Gives every test that add_test made in the current folder, and that has no time limit of its
# own, the default one. Called at the end of each folder that adds tests with add_test.
function(vek_limit_test_times)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} TIMEOUT limit)
    if(NOT limit)
      set_tests_properties(${test} PROPERTIES TIMEOUT ${VEK_TEST_TIMEOUT})
    endif()
  endforeach()
endfunction()

# Windows semaphore names are machine-wide, so the engines of two tests must not meet in one Wine
# session. Each test that starts an engine takes one of several Wine prefixes (each with its own
# wineserver, so a name space of its own) through CTest's resource group "wine_prefix"; the Wine
# wrapper runs it in the prefix it was given. The other tests share the run's own prefix. The
# prefixes are listed in the build tree's resource file, which the windows test preset names.
set(VEK_WINE_PREFIXES 6 CACHE STRING "Wine prefixes that the tests which start an engine share out")
set(VEK_ENGINE_TEST_PROPERTIES "")
if(WIN32)
  set(VEK_ENGINE_TEST_PROPERTIES RESOURCE_GROUPS wine_prefix:1)
  set(prefixes "")
  foreach(id RANGE 1 ${VEK_WINE_PREFIXES})
    list(APPEND prefixes "{ \"id\": \"${id}\", \"slots\": 1 }")
  endforeach()
  list(JOIN prefixes ", " prefixes)
  file(WRITE ${CMAKE_BINARY_DIR}/wine_prefixes.json
       "{ \"version\": { \"major\": 1, \"minor\": 0 },\n  \"local\": [ { \"wine_prefix\": [ ${prefixes} ] } ] }\n")
endif()
