# Makes the Windows packages from the windows preset's build: the relocatable folder staged, a
# .zip of it and the per-user NSIS installer, signed when the vendor gave a certificate
# (docs/shipping.md). Run by scripts/package.sh as
#   cmake [-DVELTRISCA_SHIP_SCRIPTS_DIR=...] [-DVELTRISCA_SHIP_PYTHON_DIST=...] ... \
#         -DSOURCE_DIR=<repo> -DEXE=<veltrisca.exe> -DWORK=<scratch folder> -DOUT=<packages> -P package.cmake
# The vendor's settings are the same -D options as for the Linux packages.
cmake_minimum_required(VERSION 3.25)

foreach(required SOURCE_DIR EXE WORK OUT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "package.cmake needs -D${required}=...")
  endif()
endforeach()

# The identity, as packaging/identity.cmake derives it for the Linux packages.
file(READ "${SOURCE_DIR}/config/app.json" app_json)
string(JSON product GET "${app_json}" identity product)
string(JSON version GET "${app_json}" identity version)
string(JSON app_id GET "${app_json}" identity id)
# The uninstaller may remove %LOCALAPPDATA%\<id> as a whole: it must name a folder of ours.
if(NOT app_id MATCHES "^[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)+$")
  message(FATAL_ERROR "identity.id \"${app_id}\" in config/app.json is not a reverse-domain name")
endif()
if(NOT VELTRISCA_INSTALL_NAME)
  string(TOLOWER "${product}" VELTRISCA_INSTALL_NAME)
  string(REGEX REPLACE "[^a-z0-9]+" "-" VELTRISCA_INSTALL_NAME "${VELTRISCA_INSTALL_NAME}")
  string(REGEX REPLACE "^-+|-+$" "" VELTRISCA_INSTALL_NAME "${VELTRISCA_INSTALL_NAME}")
endif()
set(name "${VELTRISCA_INSTALL_NAME}")
# The same defaults as packaging/CMakeLists.txt.
if(NOT VELTRISCA_SHIP_SCRIPTS_DIR)
  set(VELTRISCA_SHIP_SCRIPTS_DIR "${SOURCE_DIR}/python")
endif()
if(NOT DEFINED VELTRISCA_VENDOR)
  set(VELTRISCA_VENDOR "Veltrisca")
endif()
if(NOT DEFINED VELTRISCA_HOMEPAGE)
  set(VELTRISCA_HOMEPAGE "https://veltrisca.ro/")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/../shipped_product.cmake")
veltrisca_check_shipped_product(python.exe)

# --- The relocatable folder --------------------------------------------------------------------
get_filename_component(exe_dir "${EXE}" DIRECTORY)
set(stage "${WORK}/stage")
set(app "${stage}/${name}")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${app}")
find_program(STRIP x86_64-w64-mingw32-strip REQUIRED)
# The build keeps its debug information; the shipped executable does not.
execute_process(COMMAND "${STRIP}" -o "${app}/${name}.exe" "${EXE}" COMMAND_ERROR_IS_FATAL ANY)
file(COPY "${exe_dir}/WebView2Loader.dll" "${exe_dir}/WebView2Loader.LICENSE.txt" DESTINATION "${app}")
file(COPY "${VELTRISCA_SHIP_SCRIPTS_DIR}/" DESTINATION "${app}/python"
     PATTERN "__pycache__" EXCLUDE PATTERN "*.pyc" EXCLUDE)
if(VELTRISCA_SHIP_PYTHON_DIST)
  file(COPY "${VELTRISCA_SHIP_PYTHON_DIST}/" DESTINATION "${app}/python-dist")
endif()

set(sign "${CMAKE_CURRENT_LIST_DIR}/sign.sh")
if(DEFINED ENV{VELTRISCA_SIGN_PKCS12} AND NOT "$ENV{VELTRISCA_SIGN_PKCS12}" STREQUAL "")
  set(signing ON)
  set(ENV{VELTRISCA_SIGN_DESCRIPTION} "${product}")
  set(ENV{VELTRISCA_SIGN_URL} "${VELTRISCA_HOMEPAGE}")
  execute_process(COMMAND "${sign}" "${app}/${name}.exe" COMMAND_ERROR_IS_FATAL ANY)
  if(DEFINED ENV{VELTRISCA_SIGN_TIMESTAMP_URL} AND NOT "$ENV{VELTRISCA_SIGN_TIMESTAMP_URL}" STREQUAL "")
    message(STATUS "Signing ${name}.exe, the uninstaller and the installer, timestamped by $ENV{VELTRISCA_SIGN_TIMESTAMP_URL}")
  else()
    message(STATUS "Signing ${name}.exe, the uninstaller and the installer, without a timestamp "
                   "(VELTRISCA_SIGN_TIMESTAMP_URL is not set): the signatures stop being valid when the certificate expires")
  endif()
else()
  set(signing OFF)
  message(STATUS "Not signing: VELTRISCA_SIGN_PKCS12 is not set, so ${name}.exe, the uninstaller "
                 "and the installer are unsigned (Windows SmartScreen warns users about unsigned downloads)")
endif()

# After signing: the installer keeps each file's time (and gives it to the user's copy), so with
# SOURCE_DATE_EPOCH (the last commit's time, as for the zip) an unsigned installer is the same
# byte for byte from one run to the next.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND find "${app}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
                  COMMAND_ERROR_IS_FATAL ANY)
endif()

# --- What the installer puts in and takes out again ---------------------------------------------
file(GLOB_RECURSE files RELATIVE "${app}" "${app}/*")
file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${app}" "${app}/*")
set(folders ${entries})
if(files)
  list(REMOVE_ITEM folders ${files})
endif()
list(SORT files)
list(SORT folders)
set(size 0)
foreach(file IN LISTS files)
  file(SIZE "${app}/${file}" bytes)
  math(EXPR size "${size} + ${bytes}")
endforeach()
math(EXPR size_kb "(${size} + 1023) / 1024")

# NSIS reads "$" as the start of a variable: "$$" is a dollar sign.
function(nsis_path out path)
  string(REPLACE "$" "$$" path "${path}")
  string(REPLACE "/" "\\" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

set(generated "${WORK}/nsis")
file(MAKE_DIRECTORY "${generated}")
set(install "")
set(current_folder "-")
set(by_folder "")
foreach(file IN LISTS files)
  get_filename_component(folder "${file}" DIRECTORY)
  list(APPEND by_folder "${folder}/|${file}")
endforeach()
list(SORT by_folder)
list(TRANSFORM by_folder REPLACE "^[^|]*\\|" "")
foreach(file IN LISTS by_folder)
  get_filename_component(folder "${file}" DIRECTORY)
  if(NOT folder STREQUAL current_folder)
    nsis_path(target "${folder}")
    if(target STREQUAL "")
      string(APPEND install "SetOutPath \"$INSTDIR\"\n")
    else()
      string(APPEND install "SetOutPath \"$INSTDIR\\${target}\"\n")
    endif()
    set(current_folder "${folder}")
  endif()
  string(REPLACE "$" "$$" source "${app}/${file}")
  string(APPEND install "File \"${source}\"\n")
endforeach()
file(WRITE "${generated}/install.nsh" "${install}")

set(uninstall "")
foreach(file IN LISTS files)
  nsis_path(target "${file}")
  string(APPEND uninstall "Delete \"$INSTDIR\\${target}\"\n")
endforeach()
# Deepest first, each with the interpreter's cache of the scripts it held; RMDir leaves a folder
# that still holds anything not ours.
list(REVERSE folders)
foreach(folder IN LISTS folders)
  nsis_path(target "${folder}")
  string(APPEND uninstall "Delete \"$INSTDIR\\${target}\\__pycache__\\*.pyc\"\n"
                          "RMDir \"$INSTDIR\\${target}\\__pycache__\"\n"
                          "RMDir \"$INSTDIR\\${target}\"\n")
endforeach()
file(WRITE "${generated}/uninstall.nsh" "${uninstall}")

# NSIS's Romanian texts without the letters the product's own texts do without.
foreach(kind nlf nsh)
  file(READ "/usr/share/nsis/Contrib/Language files/Romanian.${kind}" text)
  foreach(pair "ă;a" "Ă;A" "â;a" "Â;A" "î;i" "Î;I" "ş;s" "Ş;S" "ș;s" "Ș;S" "ţ;t" "Ţ;T" "ț;t" "Ț;T")
    list(GET pair 0 letter)
    list(GET pair 1 plain)
    string(REPLACE "${letter}" "${plain}" text "${text}")
  endforeach()
  file(WRITE "${generated}/Romanian.${kind}" "${text}")
endforeach()

# --- The packages ------------------------------------------------------------------------------
file(MAKE_DIRECTORY "${OUT}")
set(setup "${OUT}/${name}-${version}-setup.exe")
set(zip "${OUT}/${name}-${version}-windows-x64.zip")
file(REMOVE "${setup}" "${zip}")
set(defines -DPRODUCT=${product} -DVERSION=${version} -DNUMERIC_VERSION=${version}.0
    -DAPP_ID=${app_id} -DNAME=${name} -DVENDOR=${VELTRISCA_VENDOR} -DHOMEPAGE=${VELTRISCA_HOMEPAGE}
    -DICON=${SOURCE_DIR}/icons/icon.ico -DOUT_FILE=${setup} -DGENERATED=${generated}
    -DSIZE_KB=${size_kb})
if(signing)
  list(APPEND defines "-DSIGN=\"${sign}\"")
endif()
execute_process(COMMAND makensis -V2 -INPUTCHARSET UTF8 ${defines}
                        "${CMAKE_CURRENT_LIST_DIR}/installer.nsi"
                COMMAND_ERROR_IS_FATAL ANY)

# The folder as the archive's top folder, every entry dated by SOURCE_DATE_EPOCH when set.
set(mtime "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP date "%Y-%m-%d %H:%M:%S UTC" UTC)
  set(mtime "--mtime=${date}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip ${mtime} "${name}"
                WORKING_DIRECTORY "${stage}" COMMAND_ERROR_IS_FATAL ANY)
