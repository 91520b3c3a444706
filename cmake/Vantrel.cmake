# vantrel_test(<name> FOLDER <label> SOURCES ... [LIBS ...] [TIMEOUT s])
# One executable per test file group, run by ctest as one test and labelled by
# folder. Each test binary binds its own loopback address, so binaries run in
# parallel without colliding on the fixed ports.
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

function(vantrel_test name)
  cmake_parse_arguments(T "" "FOLDER;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(target test_${T_FOLDER}_${name})
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} testsupport GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  add_test(NAME ${T_FOLDER}.${name} COMMAND ${target})
  set_tests_properties(${T_FOLDER}.${name} PROPERTIES
    LABELS ${T_FOLDER}
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "VANTREL_SOURCE_DIR=${CMAKE_SOURCE_DIR};VANTREL_BINARY_DIR=${CMAKE_BINARY_DIR};ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()
