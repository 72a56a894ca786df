# kivo_add_test(<name> SOURCES <files...> [LIBS <targets...>])
# A GoogleTest binary with the shared test main (QApplication, offscreen, a private
# home and XDG folders for every test), registered test by test with CTest.
include(GoogleTest)
find_package(GTest REQUIRED)

function(kivo_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kivo_testsupport ${ARG_LIBS})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()
