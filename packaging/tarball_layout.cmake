# Run by CPack after it has staged the install and before it packs it. The .tar.gz holds the
# launcher's relocatable folder alone, as the top folder of the archive: the link, the desktop
# entry and the icons need a known prefix, which an archive unpacked anywhere does not have.
if(NOT CPACK_GENERATOR STREQUAL "TGZ")
  return()
endif()
set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
set(app "${stage}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_VELTRISCA_APP_DIR}")
if(NOT IS_DIRECTORY "${app}")
  message(FATAL_ERROR "the launcher's folder is not staged at ${app}")
endif()
file(RENAME "${app}" "${stage}.app")
file(REMOVE_RECURSE "${stage}")
file(RENAME "${stage}.app" "${stage}")
