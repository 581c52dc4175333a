# Run after a test program is linked (cmake -P): lists its GoogleTest suites and writes OUT, a
# CTest file with one test per suite, named PREFIX/SUITE (game/WallRopeTest,
# ui/Screens/CanvasScaling), that runs the program with --gtest_filter=SUITE.*.
#   -D PROGRAM=the test program  -D PREFIX=its folder of tests/  -D OUT=the file to write
#   -D WORKDIR=where the tests run
# A suite per test keeps ctest's lines short and its names stable (GoogleTest lists a
# value-parameterized test with its parameter's bytes after the name), and starts one
# process per suite instead of one per test.
foreach(var PROGRAM PREFIX OUT WORKDIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "gtest_suites.cmake: -D ${var}=... is missing")
  endif()
endforeach()

execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${listing}\n${errors}")
endif()

# Suite lines start in the first column ("Suite." or "Prefix/Suite.  # TypeParam = ..."); the
# tests under them are indented. Disabled suites stay out, as GoogleTest leaves them out.
set(script "")
set(count 0)
string(REPLACE ";" "," listing "${listing}")  # no parameter text splits a line
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "(^|/)DISABLED_")
      continue()
    endif()
    set(test "${PREFIX}/${suite}")
    string(APPEND script "add_test([==[${test}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==])\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} lists no GoogleTest suite:\n${listing}")
endif()
file(WRITE "${OUT}" "${script}")
