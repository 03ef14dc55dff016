# The vendor's product as a package takes it: both scripts, and the private interpreter (if
# one ships) where the launcher of that platform looks for it (`interpreter`, relative to it).
function(veltrisca_check_shipped_product interpreter)
  foreach(script wizard.py web.py)
    if(NOT EXISTS "${VELTRISCA_SHIP_SCRIPTS_DIR}/${script}")
      message(FATAL_ERROR "VELTRISCA_SHIP_SCRIPTS_DIR (${VELTRISCA_SHIP_SCRIPTS_DIR}) holds no ${script}")
    endif()
  endforeach()
  if(VELTRISCA_SHIP_PYTHON_DIST AND NOT EXISTS "${VELTRISCA_SHIP_PYTHON_DIST}/${interpreter}")
    message(FATAL_ERROR "VELTRISCA_SHIP_PYTHON_DIST (${VELTRISCA_SHIP_PYTHON_DIST}) holds no "
                        "${interpreter}, where the launcher looks for the private interpreter")
  endif()
endfunction()
