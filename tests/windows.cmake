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
  unit/assets_test.cpp unit/child_process_test.cpp unit/child_process_windows_test.cpp
  unit/child_programs_windows.cpp unit/modules_test.cpp
  unit/navigation_test.cpp unit/output_lines_test.cpp unit/output_pieces_test.cpp
  unit/origin_test.cpp unit/page_guard_test.cpp unit/paths_test.cpp unit/permissions_test.cpp
  unit/port_hold_test.cpp unit/port_owner_test.cpp unit/post_target_test.cpp unit/question_test.cpp unit/private_folder_windows_test.cpp unit/program_search_test.cpp unit/readiness_test.cpp unit/restart_budget_test.cpp unit/settings_file_test.cpp
  unit/setup_failure_test.cpp unit/shortcut_text_test.cpp unit/stack_thread_test.cpp
  unit/system_message_windows_test.cpp
  unit/utf8_test.cpp unit/support/fake_platform.cpp)
target_include_directories(unit_tests PRIVATE unit)
target_link_libraries(unit_tests PRIVATE veltrisca_config veltrisca_core gtest_main advapi32
  veltrisca_warnings)
target_compile_definitions(unit_tests PRIVATE
  VELTRISCA_CHILD_HELPER="$<TARGET_FILE_NAME:child_helper>"
  VELTRISCA_DIST_DIR="${VELTRISCA_DIST_DIR}")
add_dependencies(unit_tests child_helper)
# Symbolic links in the layout of the junctions the private-folder test plants: Wine makes no
# junctions, but shows a Unix link as a reparse point.
set(link_fixture "${CMAKE_CURRENT_BINARY_DIR}/link-fixture")
add_custom_target(link_fixture
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${link_fixture}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${link_fixture}/elsewhere/WebView2"
          "${link_fixture}/elsewhere-moved" "${link_fixture}/local-middle"
          "${link_fixture}/local-last/ro.veltrisca.launcher"
  COMMAND ${CMAKE_COMMAND} -E create_symlink ../elsewhere
          "${link_fixture}/local-middle/ro.veltrisca.launcher"
  COMMAND ${CMAKE_COMMAND} -E create_symlink ../../elsewhere/WebView2
          "${link_fixture}/local-last/ro.veltrisca.launcher/WebView2"
  COMMAND ${CMAKE_COMMAND} -E create_symlink elsewhere-moved "${link_fixture}/moved"
  VERBATIM)
add_dependencies(unit_tests link_fixture)
target_compile_definitions(unit_tests PRIVATE VELTRISCA_LINK_FIXTURE="${link_fixture}")
# The asset test compares the table's script hash with Python's; under Wine it cannot start
# Python, so the build asks it beforehand.
set(script "${VELTRISCA_DIST_DIR}/assets/index-CFo2Iau-.js")
set(script_digest "${CMAKE_CURRENT_BINARY_DIR}/script-digest.txt")
add_custom_command(OUTPUT "${script_digest}"
  COMMAND /usr/bin/python3 -c
          "import base64,hashlib,sys; open(sys.argv[2],'w').write(base64.b64encode(hashlib.sha256(open(sys.argv[1],'rb').read()).digest()).decode())"
          "${script}" "${script_digest}"
  DEPENDS "${script}" page_dist
  VERBATIM)
add_custom_target(script_digest DEPENDS "${script_digest}")
add_dependencies(unit_tests script_digest)
target_compile_definitions(unit_tests PRIVATE VELTRISCA_SCRIPT_DIGEST_FILE="${script_digest}")

# Stand-ins for WebView2Loader.dll (Wine has no runtime): one reports an installed runtime, one
# lacks the export. Each in a folder of its own, never beside the real executable.
foreach(kind runtime no_export)
  add_library(fake_loader_${kind} SHARED windows/fake_webview2_loader.cpp)
  set_target_properties(fake_loader_${kind} PROPERTIES PREFIX "" OUTPUT_NAME WebView2Loader
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/fake-loader-${kind}"
    ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/fake-loader-${kind}")
  target_link_options(fake_loader_${kind} PRIVATE -static)
  target_link_libraries(fake_loader_${kind} PRIVATE ole32 veltrisca_warnings)
endforeach()
target_compile_definitions(fake_loader_no_export PRIVATE VELTRISCA_EXPORT_NAME=SomethingElse)

# In the loader's place, a DLL that reports the process's DLL search and error mode from inside
# veltrisca.exe (test_veltrisca_exe.py).
add_library(dll_search_probe SHARED windows/dll_search_probe.cpp)
set_target_properties(dll_search_probe PROPERTIES PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/dll-search-probe"
  ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/dll-search-probe")
target_link_options(dll_search_probe PRIVATE -static)
target_link_libraries(dll_search_probe PRIVATE veltrisca_warnings)

# A stand-in WebView2 runtime of our own (windows/standin/), so that veltrisca.exe as shipped
# runs past the runtime check under Wine: its loader's exports and the COM objects the backend
# uses, answering as the WebView2 reference describes and logging every call for the tests.
# Every other method of those interfaces is a stub generated from the SDK's WebView2.h at build
# time, which logs the call and so fails the test that reached it.
set(standin_dir "${CMAKE_CURRENT_SOURCE_DIR}/windows/standin")
set(standin_stubs "${CMAKE_CURRENT_BINARY_DIR}/standin-generated/standin_stubs.hpp")
set(standin_interfaces
  ICoreWebView2_27 ICoreWebView2Settings5 ICoreWebView2Controller ICoreWebView2Environment
  ICoreWebView2Deferral ICoreWebView2NavigationStartingEventArgs3
  ICoreWebView2ContentLoadingEventArgs ICoreWebView2WebResourceRequest
  ICoreWebView2WebResourceResponse ICoreWebView2WebResourceRequestedEventArgs2
  ICoreWebView2NewWindowRequestedEventArgs ICoreWebView2ObjectCollectionView
  ICoreWebView2WebMessageReceivedEventArgs2 ICoreWebView2ProcessFailedEventArgs
  ICoreWebView2DownloadOperation ICoreWebView2DownloadStartingEventArgs
  ICoreWebView2PermissionRequestedEventArgs3 ICoreWebView2LaunchingExternalUriSchemeEventArgs
  ICoreWebView2ContextMenuItem ICoreWebView2ContextMenuItemCollection
  ICoreWebView2ContextMenuRequestedEventArgs ICoreWebView2AcceleratorKeyPressedEventArgs
  ICoreWebView2ScreenCaptureStartingEventArgs)
add_custom_command(OUTPUT "${standin_stubs}"
  COMMAND /usr/bin/python3 "${standin_dir}/gen_stubs.py"
          "${VELTRISCA_WEBVIEW2_SDK}/build/native/include/WebView2.h" "${standin_stubs}"
          ${standin_interfaces}
  DEPENDS "${standin_dir}/gen_stubs.py"
  VERBATIM)
add_library(standin_webview2 SHARED "${standin_stubs}" windows/standin/driver.cpp
  windows/standin/exports.cpp windows/standin/quiet_log.cpp windows/standin/standin_log.cpp
  windows/standin/utf16.cpp windows/standin/webview.cpp)
set_target_properties(standin_webview2 PROPERTIES PREFIX "" OUTPUT_NAME WebView2Loader
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/standin"
  ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/standin" UNITY_BUILD OFF)
target_include_directories(standin_webview2 PRIVATE "${standin_dir}"
  "${CMAKE_CURRENT_BINARY_DIR}/standin-generated")
target_link_options(standin_webview2 PRIVATE -static)
target_link_libraries(standin_webview2 PRIVATE WebView2::headers nlohmann_json::nlohmann_json
  ole32 uuid veltrisca_warnings)

# The companion scripts' interpreter under Wine: wizard.py and web.py are the steps it plays.
add_executable(standin_python windows/standin/python_standin.cpp windows/standin/utf16.cpp)
set_target_properties(standin_python PROPERTIES OUTPUT_NAME python
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/standin-python")
target_link_options(standin_python PRIVATE -municode -static)
target_link_libraries(standin_python PRIVATE nlohmann_json::nlohmann_json ws2_32
  veltrisca_warnings)

# One Wine prefix and one persistent wineserver for the whole run: made before the first test and
# stopped after the last, so that no test starts Wine while the server or the prefix is still
# coming up or going away (wine-run.sh).
set(wine_run "${CMAKE_BINARY_DIR}/wine-run.sh")
add_test(NAME wine_start COMMAND "${wine_run}" --start)
add_test(NAME wine_stop COMMAND "${wine_run}" --stop)
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)

# Every unit test in one Wine process: Wine's start-up is paid once, not per test. GoogleTest's
# own report names each failing test.
add_test(NAME unit_tests COMMAND unit_tests --gtest_brief=1
  WORKING_DIRECTORY "$<TARGET_FILE_DIR:unit_tests>")
set_tests_properties(unit_tests PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 900)

# veltrisca.exe as built: headers and resources read from the file, start-up under Wine.
add_test(NAME veltrisca_exe
  COMMAND /usr/bin/python3 -m pytest -q -p no:cacheprovider
          "${CMAKE_CURRENT_SOURCE_DIR}/windows/test_veltrisca_exe.py")
set_tests_properties(veltrisca_exe PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300
  ENVIRONMENT "VELTRISCA_EXE=$<TARGET_FILE:veltrisca>;VELTRISCA_FAKE_LOADER=$<TARGET_FILE:fake_loader_runtime>;VELTRISCA_LOADER_WITHOUT_EXPORT=$<TARGET_FILE:fake_loader_no_export>;VELTRISCA_WINE_RUN=${wine_run};VELTRISCA_WINDOW_PROBE=$<TARGET_FILE:child_helper>;VELTRISCA_DLL_SEARCH_PROBE=$<TARGET_FILE:dll_search_probe>")

# The seam's contract and the WebView2 backend's Win32 translation, run inside the backend's
# message loop with windows that carry no web view (Wine has no WebView2 runtime). Windows need a
# display under Wine: this one test runs in a private X server (xvfb-run).
add_executable(windows_contract_tests contract/platform_contract.cpp contract/windows_main.cpp
  contract/windows_readback.cpp
  windows/page_events_test.cpp windows/webview2_backend_test.cpp)
target_include_directories(windows_contract_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(windows_contract_tests PRIVATE veltrisca_webview2 veltrisca_config gtest
  WebView2::headers veltrisca_warnings)
target_compile_definitions(windows_contract_tests PRIVATE
  VELTRISCA_CONTRACT_PNG="${CMAKE_SOURCE_DIR}/icons/16x16.png")
# File by file: each test file keeps its own small helpers (backend(), wait_until()) under the
# same names.
set_target_properties(windows_contract_tests PROPERTIES UNITY_BUILD OFF)
# Wine's own settings as wine-run.sh sets them, but with the private display kept. After the
# other Wine tests: they need Wine to have no display, and the desktop process this test starts
# goes with its X server before they could meet it.
add_test(NAME windows_contract
  COMMAND xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" wine $<TARGET_FILE:windows_contract_tests>
          --gtest_brief=1)
set_tests_properties(windows_contract PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300
  DEPENDS "unit_tests;veltrisca_exe"
  ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree=\\;mshtml=\\;winemenubuilder.exe=")

# The backend started with a loader, as the launcher starts it: under Wine there is no runtime,
# so it must stop before any window exists, with the fatal text (the real loader), or name the
# missing export (the stand-in that has only the version export). With a display, so that a
# window, had one been made, would exist and be counted. (No ';' in the expression: CMake would
# split it into a list of expressions, any one of which passes.)
foreach(case runtime_missing loader_without_create)
  if(case STREQUAL runtime_missing)
    set(dll "${VELTRISCA_WEBVIEW2_LOADER}")
    set(expected "the Microsoft Edge WebView2 runtime is not installed \\(install the WebView2 runtime. CreateCoreWebView2EnvironmentWithOptions: 0x80070002\\)")
  else()
    set(dll "$<TARGET_FILE:fake_loader_runtime>")
    set(expected "the WebView2 loader \\(WebView2Loader.dll beside the executable\\) lacks CreateCoreWebView2EnvironmentWithOptions")
  endif()
  add_test(NAME windows_backend_${case}
    COMMAND xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" wine $<TARGET_FILE:windows_contract_tests>
            "--loader=Z:${dll}")
  set_tests_properties(windows_backend_${case} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 120
    DEPENDS "unit_tests;veltrisca_exe"
    PASS_REGULAR_EXPRESSION "top-level windows: 0, the backend did not run: ${expected}"
    ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree=\\;mshtml=\\;winemenubuilder.exe=")
endforeach()

# veltrisca.exe as shipped, on the stand-in runtime, in the suite's prefix under a private X
# server of its own (the test starts one); after the tests that need Wine without a display.
# Its test build (the windows-automation preset's tree) for what only a test build can do.
set(VELTRISCA_AUTOMATION_EXE "${CMAKE_SOURCE_DIR}/build/windows-automation/src/veltrisca.exe"
  CACHE FILEPATH "veltrisca.exe built with automation, for the stand-in runtime's tests")
add_test(NAME standin_runtime
  COMMAND /usr/bin/python3 -m pytest -q -p no:cacheprovider
          "${CMAKE_CURRENT_SOURCE_DIR}/windows/test_standin_runtime.py")
set_tests_properties(standin_runtime PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 600
  DEPENDS "unit_tests;veltrisca_exe"
  ENVIRONMENT "VELTRISCA_EXE=$<TARGET_FILE:veltrisca>;VELTRISCA_STANDIN_LOADER=$<TARGET_FILE:standin_webview2>;VELTRISCA_STANDIN_PYTHON=$<TARGET_FILE:standin_python>;VELTRISCA_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;VELTRISCA_DIST_DIR=${VELTRISCA_DIST_DIR};VELTRISCA_AUTOMATION_EXE=${VELTRISCA_AUTOMATION_EXE}")
