// Web view queries and the developer tools toggle.
#include "shell/gtk/backend.hpp"

namespace veltrisca::shell::gtk {

Answer webview_operation(GtkPlatform& backend, const WebView& caller, std::string_view op,
                         const Args& args) {
  using nlohmann::json;
  if (op == "get_all_webviews") {
    json all = json::array();
    for (const auto& w : backend.webviews())
      all.push_back({{"label", w->label}, {"windowLabel", w->label}});
    return value(all);
  }
  const auto label = args.get_or<std::string>("label", caller.label);
  if (!label) return failure(label.error());
  const WebView* target = backend.find(*label);
  if (!target) return failure("web view not found: " + *label);
  auto* widget = GTK_WIDGET(target->view);
  const int scale = gtk_widget_get_scale_factor(widget);
  GtkAllocation area;
  gtk_widget_get_allocation(widget, &area);
  if (op == "webview_position") return value({{"x", area.x * scale}, {"y", area.y * scale}});
  if (op == "webview_size")
    return value({{"width", area.width * scale}, {"height", area.height * scale}});
  if (op == "toggle_devtools") {
    // The inspector needs the developer extras; they are off until someone asks for the tools.
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(target->view), TRUE);
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(target->view);
    if (webkit_web_inspector_get_web_view(inspector)) webkit_web_inspector_close(inspector);
    else webkit_web_inspector_show(inspector);
    return success();
  }
  return failure(unavailable_text("webview", op));
}

}  // namespace veltrisca::shell::gtk
