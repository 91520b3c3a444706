find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

# vantrel_library(<name> <sources...>)
# A folder's library: static in the product, shared in test builds
# (VANTREL_SHARED_FOLDERS), so that the test programs link each folder once
# instead of copying it into every program. Shared, every library must name
# the libraries it calls: undefined symbols fail its link.
function(vantrel_library name)
  if(VANTREL_SHARED_FOLDERS)
    add_library(${name} SHARED ${ARGN})
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT VANTREL_SANITIZE)
      target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
  else()
    add_library(${name} STATIC ${ARGN})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# GoogleTest's headers cost more to compile than most test files: they are
# precompiled once for every test program (each program's own copy was 5
# CPU-seconds and 100 MB). gcc ignores a precompiled header made with other
# code-model flags or other thread macros, so the header and every program
# are compiled as position-independent executable code with -pthread (which
# the pkg-config flags of some libraries add anyway), and -Winvalid-pch says
# when a program no longer matches instead of letting the build slow down.
function(vantrel_test_headers target)
  if(NOT TARGET vantrel_test_pch)
    set(empty ${CMAKE_BINARY_DIR}/vantrel_test_pch.cpp)
    if(NOT EXISTS ${empty})
      file(WRITE ${empty} "")
    endif()
    add_library(vantrel_test_pch OBJECT ${empty})
    set_target_properties(vantrel_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(vantrel_test_pch PRIVATE -fPIE -pthread)
    target_link_libraries(vantrel_test_pch PRIVATE GTest::gtest GTest::gmock Threads::Threads)
    target_precompile_headers(vantrel_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <map>
                              <memory> <functional> <thread> <chrono>)
  endif()
  target_precompile_headers(${target} REUSE_FROM vantrel_test_pch)
  target_compile_options(${target} PRIVATE -pthread -Winvalid-pch)
endfunction()

# vantrel_test(<name> FOLDER <label> SOURCES ... [LIBS ...] [PROGRAM <program>] [TIMEOUT s])
# Adds the sources to the folder's one test program (test_<label>, or
# test_<label>_<program> for tests that need a program of their own) and one
# ctest entry <label>.<name> that runs only the test suites those sources
# define. Entries of one program run as separate processes, in parallel, as
# separate programs would; each binds its own loopback address.
function(vantrel_test name)
  cmake_parse_arguments(T "" "FOLDER;TIMEOUT;PROGRAM" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(target test_${T_FOLDER})
  if(T_PROGRAM)
    set(target test_${T_FOLDER}_${T_PROGRAM})
  endif()
  if(NOT TARGET ${target})
    add_executable(${target})
    target_link_libraries(${target} PRIVATE testsupport GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    vantrel_test_headers(${target})
  endif()
  # The folder's vantrel_tests() already made this entry: a line of its own
  # only adds libraries.
  if(TEST ${T_FOLDER}.${name})
    if(T_LIBS)
      target_link_libraries(${target} PRIVATE ${T_LIBS})
    endif()
    return()
  endif()

  # Suites of these sources; a suite belongs to one entry only.
  get_target_property(known ${target} SOURCES)
  set(suites)
  foreach(src IN LISTS T_SOURCES)
    get_filename_component(src ${src} ABSOLUTE)
    if(NOT src IN_LIST known)
      target_sources(${target} PRIVATE ${src})
      list(APPEND known ${src})
      file(READ ${src} text)
      string(REGEX MATCHALL "(^|\n)[ \t]*(TEST|TEST_F)\\([ \t\n]*[A-Za-z0-9_]+" found "${text}")
      foreach(match IN LISTS found)
        string(REGEX REPLACE ".*\\([ \t\n]*" "" suite "${match}")
        list(APPEND suites ${suite})
      endforeach()
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  if(NOT suites)
    message(FATAL_ERROR "vantrel_test(${name}): no TEST or TEST_F in ${T_SOURCES}")
  endif()
  set(filter)
  foreach(suite IN LISTS suites)
    get_property(owner GLOBAL PROPERTY VANTREL_SUITE_${target}_${suite})
    if(owner)
      message(FATAL_ERROR "test suite ${suite} of ${T_FOLDER}.${name} is also in ${owner}: one suite, one file")
    endif()
    set_property(GLOBAL PROPERTY VANTREL_SUITE_${target}_${suite} ${T_FOLDER}.${name})
    list(APPEND filter "${suite}.*")
  endforeach()
  list(JOIN filter ":" filter)

  if(T_LIBS)
    target_link_libraries(${target} PRIVATE ${T_LIBS})
  endif()
  add_test(NAME ${T_FOLDER}.${name} COMMAND ${target} --gtest_filter=${filter})
  set_tests_properties(${T_FOLDER}.${name} PROPERTIES
    LABELS ${T_FOLDER}
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "VANTREL_SOURCE_DIR=${CMAKE_SOURCE_DIR};VANTREL_BINARY_DIR=${CMAKE_BINARY_DIR};ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

# vantrel_tests(FOLDER <label> [LIBS ...] [INCLUDES ...] [SOURCES ...])
# Every test_<name>.cpp of the calling folder as entry <label>.<name> of the
# folder's program, with the shared support sources, libraries and include
# folders given. A new test file needs no line here.
function(vantrel_tests)
  cmake_parse_arguments(T "" "FOLDER" "SOURCES;LIBS;INCLUDES" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  foreach(src IN LISTS tests)
    get_filename_component(name ${src} NAME_WE)
    string(REGEX REPLACE "^test_" "" name ${name})
    vantrel_test(${name} FOLDER ${T_FOLDER} SOURCES ${src} ${T_SOURCES} LIBS ${T_LIBS})
  endforeach()
  if(T_INCLUDES AND TARGET test_${T_FOLDER})
    target_include_directories(test_${T_FOLDER} PRIVATE ${T_INCLUDES})
  endif()
endfunction()

# gSOAP for a folder's generated proxy: soapcpp2 in SOAPCPP2, the headers and
# flags in GSOAPXX_INCLUDE_DIRS and GSOAPXX_CFLAGS_OTHER, the runtime in
# GSOAPXX_RUNTIME. The runtime refers to the program's `namespaces` table;
# its static form is not position-independent, so shared folder libraries
# take the shared one, which finds the table in the library.
macro(vantrel_find_gsoap)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GSOAPXX REQUIRED gsoap++)
  find_program(SOAPCPP2 soapcpp2 REQUIRED)
  if(VANTREL_SHARED_FOLDERS)
    find_library(GSOAPXX_SHARED NAMES libgsoap++.so HINTS ${GSOAPXX_LIBRARY_DIRS} REQUIRED)
    set(GSOAPXX_RUNTIME ${GSOAPXX_SHARED})
  else()
    find_library(GSOAPXX_STATIC NAMES libgsoap++.a HINTS ${GSOAPXX_LIBRARY_DIRS} REQUIRED)
    set(GSOAPXX_RUNTIME ${GSOAPXX_STATIC})
  endif()
endmacro()
