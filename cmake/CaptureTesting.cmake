# capture_add_test(NAME SOURCES ... LIBS ...): one GoogleTest executable whose cases
# ctest lists one by one, run with Qt's offscreen platform and a private runtime folder.
include(GoogleTest)

set(CAPTURE_TEST_RUNTIME_DIR ${CMAKE_BINARY_DIR}/test-runtime)
file(MAKE_DIRECTORY ${CAPTURE_TEST_RUNTIME_DIR})
file(CHMOD ${CAPTURE_TEST_RUNTIME_DIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

function(capture_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} capture_test_support GTest::gmock GTest::gtest)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${CAPTURE_TEST_RUNTIME_DIR}"
    DISCOVERY_TIMEOUT 30)
endfunction()
