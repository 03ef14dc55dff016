#pragma once
// Shared by the module operation files: arguments in, answers out.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/app.hpp"
#include "shell/gtk/modules.hpp"
#include "shell/gtk/webview.hpp"

namespace veltrisca::shell::gtk {

using nlohmann::json;

inline Answer value(const json& v) { return {true, v.dump()}; }

inline std::optional<std::string> string_arg(const json& args, const char* name) {
  if (!args.is_object() || !args.contains(name) || !args[name].is_string()) return std::nullopt;
  return args[name].get<std::string>();
}

inline Answer unknown_operation(std::string_view module, std::string_view op) {
  return failure("Command " + std::string(module) + "." + std::string(op) + " not found");
}

// Ids of the resources pages hold (images, menus, menu items), one sequence for all kinds.
std::uint64_t new_resource_id();
std::optional<std::uint64_t> resource_arg(const json& args, const char* name = "rid");
bool release_image(std::uint64_t rid);
bool release_menu_resource(std::uint64_t rid);

// Lookups across kinds; null when the page holds no such resource.
GdkPixbuf* image_by_rid(std::uint64_t rid);
GtkWidget* popup_menu_by_rid(std::uint64_t rid);
bool release_tray(std::uint64_t rid);

Answer menu_command(WebView& caller, std::string_view op, const json& args);
Answer tray_command(WebView& caller, std::string_view op, const json& args);
Answer window_command(WebView& caller, std::string_view op, const json& args);
Answer webview_command(WebView& caller, std::string_view op, const json& args);
Answer path_command(WebView& caller, std::string_view op, const json& args);
Answer image_command(WebView& caller, std::string_view op, const json& args);
Answer resources_command(WebView& caller, std::string_view op, const json& args);
void opener_command(WebView& caller, std::string_view op, const json& args, ModuleDone done);

}  // namespace veltrisca::shell::gtk
