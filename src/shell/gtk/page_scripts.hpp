#pragma once
// Scripts the shell puts into pages (their sources are in src/shell/js/).
namespace veltrisca::shell::gtk::page_scripts {
extern const char* const ipc;
extern const char* const bridge_world;
extern const char* const refusal_world;
extern const char* const global_api;
extern const char* const opener_api;
extern const char* const shell_api;
}  // namespace veltrisca::shell::gtk::page_scripts
