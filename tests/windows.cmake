# The Windows test set: the suites of what needs no web view, with GoogleTest built from
# Debian's sources by the cross compiler, run under Wine (the toolchain's emulator).
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)  # Windows threads, not winpthreads
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)

# A small program the child-process tests start: it prints, exits with a chosen code, reads its
# command line back and checks handles (see its modes).
add_executable(child_helper windows/child_helper.cpp)
target_link_options(child_helper PRIVATE -municode)
target_link_libraries(child_helper PRIVATE veltrisca_warnings)

add_executable(unit_tests
  unit/child_process_win_test.cpp unit/output_lines_test.cpp unit/output_pieces_test.cpp
  unit/paths_test.cpp unit/permissions_test.cpp unit/readiness_test.cpp
  unit/settings_file_test.cpp unit/setup_failure_test.cpp unit/stack_thread_test.cpp
  unit/system_message_win_test.cpp unit/utf8_test.cpp)
target_link_libraries(unit_tests PRIVATE veltrisca_config veltrisca_core gtest_main
  veltrisca_warnings)
target_compile_definitions(unit_tests PRIVATE
  VELTRISCA_CHILD_HELPER="$<TARGET_FILE_NAME:child_helper>")
add_dependencies(unit_tests child_helper)

include(GoogleTest)
gtest_discover_tests(unit_tests
  DISCOVERY_MODE PRE_TEST
  WORKING_DIRECTORY "$<TARGET_FILE_DIR:unit_tests>"
  DISCOVERY_TIMEOUT 120)
