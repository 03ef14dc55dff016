// Tray icons: a page's icons in the desktop's tray, each with an id unique among them. A click
// emits the event "tray" ({id, button}) and may pop up the icon's menu.
#include <nlohmann/json.hpp>

#include "shell/app_state.hpp"
#include "shell/bridge/json_text.hpp"
#include "shell/modules/modules.hpp"
#include "shell/seam/native_events.hpp"

namespace veltrisca::shell {

struct TrayRecord {
  std::shared_ptr<NativeTray> native;
  std::string id;
  std::optional<ResourceId> menu;
  bool menu_on_left_click = true;
};

namespace {

using nlohmann::json;

Read<std::monostate> set_icon(detail::AppState& app, TrayRecord& tray, const Args& args) {
  const Image* icon = nullptr;
  if (args.has("icon")) {
    const auto rid = args.get<std::uint64_t>("icon");
    if (!rid) return std::unexpected(rid.error());
    icon = image_by_id(app, *rid);
    if (!icon) return std::unexpected("no such image");
  }
  app.platform->set_tray_icon(*tray.native, icon);
  return std::monostate{};
}

Read<std::monostate> set_menu(const detail::AppState& app, TrayRecord& tray, const Args& args) {
  if (!args.has("menu")) {
    tray.menu.reset();
    return std::monostate{};
  }
  const auto rid = args.get<std::uint64_t>("menu");
  if (!rid) return std::unexpected(rid.error());
  if (!popup_menu_by_id(app, *rid)) return std::unexpected("no such menu");
  tray.menu = *rid;
  return std::monostate{};
}

Answer describe(ResourceId rid, const TrayRecord& tray) { return value({{"rid", rid}, {"id", tray.id}}); }

Answer done(const Read<std::monostate>& result) {
  return result ? success() : failure(result.error());
}

std::optional<ResourceId> by_id(const detail::AppState& app, const std::string& id) {
  for (const ResourceId rid : app.resources.all_of<TrayRecord>())
    if (app.resources.get<TrayRecord>(rid)->id == id) return rid;
  return std::nullopt;
}

Answer new_tray(detail::AppState& app, const Caller& caller, const Args& args) {
  const auto id = args.get_or<std::string>("id", "");
  if (!id) return failure(id.error());
  if (!id->empty() && by_id(app, *id)) return failure("a tray icon with id " + *id + " exists");
  const auto left = args.get_or<bool>("showMenuOnLeftClick", true);
  if (!left) return failure(left.error());
  const auto tooltip = args.get_or<std::string>("tooltip", "");
  if (!tooltip) return failure(tooltip.error());
  const auto title = args.get_or<std::string>("title", "");
  if (!title) return failure(title.error());
  const ResourceId rid = app.resources.add(TrayRecord{nullptr, *id, std::nullopt, *left},
                                           caller.webview_label);
  auto& tray = *app.resources.get<TrayRecord>(rid);
  if (tray.id.empty()) tray.id = std::to_string(rid);
  tray.native = app.platform->create_tray(rid);
  Read<std::monostate> set = set_icon(app, tray, args);
  if (set) set = set_menu(app, tray, args);
  if (!set) {
    app.resources.close(rid);
    return failure(set.error());
  }
  if (!tooltip->empty()) app.platform->set_tray_tooltip(*tray.native, *tooltip);
  if (!title->empty()) app.platform->set_tray_title(*tray.native, *title);
  return describe(rid, tray);
}

}  // namespace

void tray_clicked(const std::shared_ptr<detail::AppState>& app, ResourceId tray_id,
                  TrayButton button) {
  const auto* tray = app->resources.get<TrayRecord>(tray_id);
  if (!tray) return;
  const char* name = button == TrayButton::left ? "left" : "right";
  (void)detail::queue_emission(
      app, {"tray", to_json_text({{"id", tray->id}, {"button", name}}), std::nullopt});
  if ((button == TrayButton::right || tray->menu_on_left_click) && tray->menu)
    if (NativeMenu* menu = popup_menu_by_id(*app, *tray->menu)) app->platform->popup_menu(*menu);
}

Answer tray_operation(detail::AppState& app, const Caller& caller, std::string_view op,
                      const Args& args) {
  if (op == "new") return new_tray(app, caller, args);
  if (op == "get_by_id" || op == "remove_by_id") {
    const auto id = args.get<std::string>("id");
    if (!id) return failure(id.error());
    const auto rid = by_id(app, *id);
    if (op == "get_by_id") return rid ? describe(*rid, *app.resources.get<TrayRecord>(*rid)) : value(nullptr);
    return value(rid && app.resources.close(*rid));
  }
  const auto rid = args.get<std::uint64_t>("rid");
  if (!rid) return failure(rid.error());
  TrayRecord* tray = app.resources.get<TrayRecord>(*rid);
  if (!tray) return failure("no such tray icon");
  auto& platform = *app.platform;
  if (op == "set_icon" || op == "set_icon_with_as_template") return done(set_icon(app, *tray, args));
  if (op == "set_icon_as_template") return success();  // a template image is a macOS notion
  if (op == "set_menu") return done(set_menu(app, *tray, args));
  const auto text_setter = [&](const char* name, auto apply) -> Answer {
    const auto text = args.get_or<std::string>(name, "");
    if (!text) return failure(text.error());
    apply(*text);
    return success();
  };
  const auto flag_setter = [&](const char* name, auto apply) -> Answer {
    const auto flag = args.get_or<bool>(name, true);
    if (!flag) return failure(flag.error());
    apply(*flag);
    return success();
  };
  if (op == "set_show_menu_on_left_click")
    return flag_setter("onLeft", [&](bool on) { tray->menu_on_left_click = on; });
  // Icons are handed to the backend as pixels: no folder for icon files is needed.
  if (op == "set_temp_dir_path") return text_setter("path", [](const std::string&) {});
  if (op == "set_title")
    return text_setter("title", [&](const std::string& t) { platform.set_tray_title(*tray->native, t); });
  if (op == "set_tooltip")
    return text_setter("tooltip", [&](const std::string& t) { platform.set_tray_tooltip(*tray->native, t); });
  if (op == "set_visible")
    return flag_setter("visible", [&](bool on) { platform.set_tray_visible(*tray->native, on); });
  return failure(not_found_text("tray." + std::string(op)));
}

}  // namespace veltrisca::shell
