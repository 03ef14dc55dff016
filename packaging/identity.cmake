# The installed launcher's names and folders, taken from the identity in config/app.json, so that
# renaming the product there renames the package, its folder, its link and its desktop entry.
# Included from the top level before src/, because the build-time project folder depends on it.

file(READ "${CMAKE_SOURCE_DIR}/config/app.json" app_json)
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${CMAKE_SOURCE_DIR}/config/app.json")
string(JSON VELTRISCA_PRODUCT GET "${app_json}" identity product)
string(JSON VELTRISCA_VERSION GET "${app_json}" identity version)
string(JSON VELTRISCA_APP_ID GET "${app_json}" identity id)
unset(app_json)

# "Acme Studio" -> "acme-studio": a valid Debian package name and a file name without spaces.
string(TOLOWER "${VELTRISCA_PRODUCT}" slug)
string(REGEX REPLACE "[^a-z0-9]+" "-" slug "${slug}")
string(REGEX REPLACE "^-+|-+$" "" slug "${slug}")
set(VELTRISCA_INSTALL_NAME "${slug}" CACHE STRING
    "Name of the package, of the install folder <prefix>/lib/<name>, of the executable and its link")
unset(slug)
if(NOT VELTRISCA_INSTALL_NAME MATCHES "^[a-z0-9][a-z0-9+.-]+$")
  message(FATAL_ERROR "VELTRISCA_INSTALL_NAME \"${VELTRISCA_INSTALL_NAME}\" is not a valid package "
                      "name: lower-case letters, digits, '+', '-', '.', at least two characters")
endif()

include(GNUInstallDirs)
# One relocatable folder: the executable, python/ and python-dist/ side by side. Not the
# multi-arch library folder: nothing in it is a library another program links to.
set(VELTRISCA_INSTALL_DIR "lib/${VELTRISCA_INSTALL_NAME}")

# The scripts folder of last resort is <project folder>/python. Empty means the install folder:
# a release or a package names no folder of the build machine. The dev preset sets the source tree.
# On Windows, where the launcher ships beside its own python/ and has no install prefix, empty
# means C:/Program Files/<name>: a folder only administrators can create, so that no other
# account can put scripts where the launcher looks last.
set(VELTRISCA_PROJECT_DIR "" CACHE PATH
    "Folder whose python/ sub-folder is the scripts folder of last resort (empty: the install folder)")
include("${CMAKE_CURRENT_LIST_DIR}/project_dir.cmake")
# A plain variable shadows the cache entry for everything configured after this point.
if(VELTRISCA_PROJECT_DIR STREQUAL "" AND CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(VELTRISCA_PROJECT_DIR "C:/Program Files/${VELTRISCA_INSTALL_NAME}")
elseif(VELTRISCA_PROJECT_DIR STREQUAL "")
  set(VELTRISCA_PROJECT_DIR "${CMAKE_INSTALL_PREFIX}/${VELTRISCA_INSTALL_DIR}")
elseif(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  # Forward slashes: the value becomes a C string literal, where a backslash would escape.
  file(TO_CMAKE_PATH "${VELTRISCA_PROJECT_DIR}" VELTRISCA_PROJECT_DIR)
endif()
veltrisca_check_project_dir("${VELTRISCA_PROJECT_DIR}")
