# What a Windows cross build uses instead of the build machine's packages: Debian's header-only
# libraries through a folder of links, Winsock, the generators built natively, the Brotli decoder
# cross-built from Debian's source, and the WebView2 SDK restored from NuGet (docs/windows.md).

# Links to exactly the header folders wanted, so /usr/include as a whole never reaches the
# cross compiler (its C library headers would shadow mingw's).
set(header_links "${CMAKE_BINARY_DIR}/header-links")
file(MAKE_DIRECTORY "${header_links}")
foreach(name boost nlohmann)
  file(CREATE_LINK "/usr/include/${name}" "${header_links}/${name}" SYMBOLIC)
endforeach()

add_library(Boost::headers INTERFACE IMPORTED GLOBAL)
target_include_directories(Boost::headers SYSTEM INTERFACE "${header_links}")
# Asio on Windows: Winsock and the Windows 10 API level.
target_compile_definitions(Boost::headers INTERFACE _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(Boost::headers INTERFACE ws2_32 mswsock)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${header_links}")

find_package(Threads REQUIRED)

include(ExternalProject)

# The Brotli decoder for the asset store, cross-compiled from the Debian source package that the
# build machine's own libbrotli-dev was built from: both builds decode with the same code.
set(brotli_root "${CMAKE_BINARY_DIR}/brotli")
set(brotli_build "${brotli_root}/build")
find_program(DEBIAN_PYTHON /usr/bin/python3 REQUIRED NO_CMAKE_FIND_ROOT_PATH)
ExternalProject_Add(brotli_windows
  PREFIX "${brotli_root}"
  SOURCE_DIR "${brotli_root}/source"
  BINARY_DIR "${brotli_build}"
  DOWNLOAD_COMMAND ${CMAKE_COMMAND} -E rm -rf "${brotli_root}/source"
  COMMAND "${DEBIAN_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/debian_source.py" libbrotli-dev
          "${brotli_root}/source" "${brotli_root}/apt"
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
             -DBROTLI_DISABLE_TESTS=ON
  BUILD_COMMAND ${CMAKE_COMMAND} --build "${brotli_build}" --target brotlidec-static
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS "${brotli_build}/libbrotlidec-static.a" "${brotli_build}/libbrotlicommon-static.a")
# The include folder must exist when the imported targets are defined, before the download.
file(MAKE_DIRECTORY "${brotli_root}/source/c/include")
add_library(brotli_common_windows STATIC IMPORTED GLOBAL)
set_target_properties(brotli_common_windows PROPERTIES
  IMPORTED_LOCATION "${brotli_build}/libbrotlicommon-static.a")
add_library(Brotli::decoder STATIC IMPORTED GLOBAL)
set_target_properties(Brotli::decoder PROPERTIES
  IMPORTED_LOCATION "${brotli_build}/libbrotlidec-static.a"
  INTERFACE_INCLUDE_DIRECTORIES "${brotli_root}/source/c/include"
  INTERFACE_LINK_LIBRARIES brotli_common_windows)
add_dependencies(Brotli::decoder brotli_windows)

# The WebView2 SDK (its header and WebView2Loader.dll), restored by the .NET SDK's NuGet client
# into the build folder at configure time. A PackageDownload takes the exact version and adds
# nothing to the restore project itself.
set(VELTRISCA_WEBVIEW2_VERSION 1.0.2903.40 CACHE STRING "Version of the Microsoft.Web.WebView2 NuGet package")
set(webview2_packages "${CMAKE_BINARY_DIR}/nuget")
set(VELTRISCA_WEBVIEW2_SDK "${webview2_packages}/microsoft.web.webview2/${VELTRISCA_WEBVIEW2_VERSION}")
if(NOT EXISTS "${VELTRISCA_WEBVIEW2_SDK}/.nupkg.metadata")
  find_program(DOTNET dotnet NO_CMAKE_FIND_ROOT_PATH)
  if(NOT DOTNET)
    message(FATAL_ERROR "dotnet (the .NET SDK) is needed to restore the WebView2 SDK from NuGet; "
                        "install the .NET SDK and configure again")
  endif()
  set(restore_dir "${CMAKE_BINARY_DIR}/webview2-restore")
  configure_file("${CMAKE_CURRENT_LIST_DIR}/webview2-restore.csproj.in"
                 "${restore_dir}/webview2-restore.csproj" @ONLY)
  message(STATUS "Restoring Microsoft.Web.WebView2 ${VELTRISCA_WEBVIEW2_VERSION}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
            "${DOTNET}" restore "${restore_dir}/webview2-restore.csproj"
            --packages "${webview2_packages}"
    RESULT_VARIABLE restored OUTPUT_VARIABLE restore_output ERROR_VARIABLE restore_output)
  if(NOT restored EQUAL 0 OR NOT EXISTS "${VELTRISCA_WEBVIEW2_SDK}/.nupkg.metadata")
    message(FATAL_ERROR "dotnet restore of Microsoft.Web.WebView2 ${VELTRISCA_WEBVIEW2_VERSION} "
                        "failed:\n${restore_output}")
  endif()
endif()
# Only the loader's exports are used so far; the header's mingw shim is ours (EventToken.h).
add_library(WebView2::headers INTERFACE IMPORTED GLOBAL)
target_include_directories(WebView2::headers SYSTEM INTERFACE
  "${VELTRISCA_WEBVIEW2_SDK}/build/native/include" "${CMAKE_SOURCE_DIR}/src/shell/webview2/mingw")
set(VELTRISCA_WEBVIEW2_LOADER "${VELTRISCA_WEBVIEW2_SDK}/build/native/x64/WebView2Loader.dll")
set(VELTRISCA_WEBVIEW2_LICENSE "${VELTRISCA_WEBVIEW2_SDK}/LICENSE.txt")
set(host_tools "${CMAKE_BINARY_DIR}/host-tools")
ExternalProject_Add(veltrisca_host_tools
  SOURCE_DIR "${CMAKE_SOURCE_DIR}/cmake/host-tools"
  BINARY_DIR "${host_tools}"
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DVELTRISCA_SOURCE_DIR=${CMAKE_SOURCE_DIR} -DCMAKE_BUILD_TYPE=Release
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS "${host_tools}/tools/embed_assets" "${host_tools}/tools/gen_context"
                   "${host_tools}/tools/gen_permissions")
# Rebuilt when a generator's source changes.
ExternalProject_Add_StepDependencies(veltrisca_host_tools build
  "${CMAKE_SOURCE_DIR}/tools/embed_assets.cpp" "${CMAKE_SOURCE_DIR}/tools/gen_context.cpp"
  "${CMAKE_SOURCE_DIR}/tools/gen_permissions.cpp"
  "${CMAKE_SOURCE_DIR}/tools/generated_source.hpp")
foreach(tool embed_assets gen_context gen_permissions)
  add_executable(${tool} IMPORTED GLOBAL)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION "${host_tools}/tools/${tool}")
  add_dependencies(${tool} veltrisca_host_tools)
endforeach()

# Test programs run under Wine (see wine-run.sh.in).
set(wine_prefix "${CMAKE_BINARY_DIR}/wineprefix")
configure_file("${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in" "${CMAKE_BINARY_DIR}/wine-run.sh"
  @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/wine-run.sh")
