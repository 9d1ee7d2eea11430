# Read by CTest (through a test include file): registers one test per GoogleTest suite of TEST_PROGRAM,
# run as `TEST_PROGRAM --gtest_filter=Suite.*`. A suite's cases share one process, so a run pays the
# program's start-up (sanitizers, Qt, fonts) once per suite instead of once per case; a failing suite's
# output names the failing cases.
get_filename_component(program_name "${TEST_PROGRAM}" NAME)
if(NOT EXISTS "${TEST_PROGRAM}")
  add_test(${program_name}_NOT_BUILT ${program_name}_NOT_BUILT)
  return()
endif()
execute_process(COMMAND "${TEST_PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE listed TIMEOUT 120)
if(NOT listed EQUAL 0)
  message(WARNING "${program_name} --gtest_list_tests failed (${listed}):\n${errors}")
  add_test(${program_name}_LIST_FAILED ${program_name}_LIST_FAILED)
  return()
endif()
# Suite lines start in the first column and end in a dot (a typed suite adds "  # TypeParam = ...").
string(REGEX MATCHALL "(^|\n)[^ \n#][^ \n]*\\." suites "${listing}")
foreach(suite IN LISTS suites)
  string(STRIP "${suite}" suite)
  string(REGEX REPLACE "\\.$" "" suite "${suite}")
  if(suite MATCHES "^DISABLED_")
    continue()
  endif()
  add_test("${suite}" "${TEST_PROGRAM}" "--gtest_filter=${suite}.*")
  set_tests_properties("${suite}" PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen" WORKING_DIRECTORY "${TEST_WORKING_DIR}")
endforeach()
