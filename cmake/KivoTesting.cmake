# kivo_add_test(<name> SOURCES <files...> [LIBS <targets...>] [TIMEOUT <s>] [ENGINE])
# A GoogleTest binary with the shared test main (QApplication, offscreen, a private
# home and XDG folders for every test), registered test by test with CTest.
# Binaries that start the web engine's processes (ENGINE, or a name ending in
# "_engine" or "process_test"/"_process") carry the label "engine": the
# sanitizer run leaves them out, as Chromium's own processes are not built with
# the sanitizers and its allocator does not run under them.
include(GoogleTest)
find_package(GTest REQUIRED)

function(kivo_add_test name)
  cmake_parse_arguments(ARG "ENGINE" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(labels unit)
  if(ARG_ENGINE OR name MATCHES "(_engine|process_test|_process)$")
    set(labels engine)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kivo_testsupport ${ARG_LIBS})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS ${labels})
endfunction()
