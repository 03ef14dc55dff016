# What a Windows cross build uses instead of the build machine's packages: Debian's header-only
# libraries through a folder of links, Winsock, and the generators built natively. There is no
# web view here (see docs/windows.md), hence no GTK and no Brotli decoder.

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
