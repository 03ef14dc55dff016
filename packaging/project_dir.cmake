# The build-time project folder: its python/ sub-folder is the scripts folder of last resort,
# compiled into the launcher. Included by identity.cmake; also run as a script by the tests
# (cmake -DCMAKE_SYSTEM_NAME=Windows -DVELTRISCA_PROJECT_DIR=... -P), which check the rule alone.
#
# On Windows a path without a drive ("/usr/local/lib/x", "\x") means that folder on the current
# drive, and a drive without a separator ("C:x") a folder under that drive's current folder:
# either may be one that any local account can create. Only a drive-absolute folder is taken.
function(veltrisca_check_project_dir dir)
  if(CMAKE_SYSTEM_NAME STREQUAL "Windows" AND NOT dir MATCHES "^[A-Za-z]:[/\\]")
    message(FATAL_ERROR "VELTRISCA_PROJECT_DIR \"${dir}\" is not a drive-absolute folder (such as "
                        "C:/Program Files/<name>): on Windows its python/ sub-folder would be "
                        "looked for on whatever drive or folder is current when the launcher runs")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  veltrisca_check_project_dir("${VELTRISCA_PROJECT_DIR}")
endif()
