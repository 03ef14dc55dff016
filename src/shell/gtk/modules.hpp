#pragma once
// The operations of the shell's modules, run on the UI thread once the permission table has
// allowed the call.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/app.hpp"
#include "shell/gtk/webview.hpp"

namespace veltrisca::shell::gtk {

using ModuleDone = std::move_only_function<void(Answer)>;

void run_module_command(WebView& caller, const std::string& command, const nlohmann::json& args,
                        ModuleDone done);

}  // namespace veltrisca::shell::gtk
