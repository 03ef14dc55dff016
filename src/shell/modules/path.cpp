// Well-known folders and path text operations.
#include <filesystem>

#include <nlohmann/json.hpp>

#include "shell/app_state.hpp"
#include "shell/modules/modules.hpp"

namespace veltrisca::shell {
namespace {

namespace fs = std::filesystem;

// The names a page may use, matched exactly. Each also works with "app_" in front, by way of
// folder().
constexpr std::pair<std::string_view, KnownFolder> known_folders[] = {
    {"temp", KnownFolder::temp},         {"config", KnownFolder::config},
    {"data", KnownFolder::data},         {"cache", KnownFolder::cache},
    {"desktop", KnownFolder::desktop},   {"document", KnownFolder::document},
    {"download", KnownFolder::download}, {"music", KnownFolder::music},
    {"picture", KnownFolder::picture},   {"video", KnownFolder::video},
    {"public", KnownFolder::public_share}, {"template", KnownFolder::templates},
};

// Empty when the name is not in the table.
std::optional<fs::path> known_folder(detail::AppState& app, std::string_view name) {
  for (const auto& [known, which] : known_folders)
    if (name == known) return app.platform->known_folder(which);
  return std::nullopt;
}

// "app_config" loses its first four characters, "config" is looked up, and the application's
// identifier is added beneath that folder. Only names from the table work this way: "app_home"
// finds nothing, because "home" is handled apart.
std::optional<fs::path> folder(detail::AppState& app, std::string_view name) {
  if (name == "home") return app.home_dir;
  if (name == "resource") return app.resource_dir;
  const std::string_view per_app = "app_";
  if (name.starts_with(per_app)) {
    // The application's own folder inside the user's folder of that kind.
    const auto base = known_folder(app, name.substr(per_app.size()));
    if (!base) return std::nullopt;
    return *base / fs::path(app.context.identifier);
  }
  return known_folder(app, name);
}

// A missing list counts as empty; a single element that is not a string refuses the whole list.
Read<std::vector<std::string>> string_list(const Args& args, const char* name) {
  const auto list = args.get_or<nlohmann::json>(name, nlohmann::json::array());
  if (!list) return std::unexpected(list.error());
  if (!list->is_array()) return std::unexpected(invalid_argument_text(name, "a list of strings"));
  std::vector<std::string> out;
  for (const auto& item : *list) {
    if (!item.is_string()) return std::unexpected(invalid_argument_text(name, "a list of strings"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Paths leave as UTF-8 text; the native form may not be (see native_text).
std::string text_of(const fs::path& path) { return path.string(); }

}  // namespace

Answer path_operation(detail::AppState& app, std::string_view op, const Args& args) {
  if (op == "resolve_directory") {
    const auto name = args.get<std::string>("directory");
    if (!name) return failure(name.error());
    const auto dir = folder(app, *name);
    if (!dir) return failure("unknown folder " + *name);
    const auto path = args.get_or<std::string>("path", "");
    if (!path) return failure(path.error());
    // An empty path is not joined, because that would leave a separator at the end of the folder.
    return value(text_of(path->empty() ? *dir : *dir / *path));
  }
  if (op == "join" || op == "resolve") {
    const auto parts = string_list(args, "paths");
    if (!parts) return failure(parts.error());
    fs::path joined;
    // An absolute part replaces what came before it: "a", "/b", "c" gives "/b/c" on POSIX systems.
    for (const auto& part : *parts) joined /= part;
    if (op == "resolve") {
      // Nothing to resolve is the working folder itself, as every path library has it.
      std::error_code error;
      joined = joined.empty() ? fs::current_path(error) : fs::absolute(joined, error);
      if (error) return failure(error.message());
    }
    // Works on the text alone, so "/a/b/../c" becomes "/a/c" without following links. Joining
    // nothing answers an empty text.
    return value(text_of(joined.lexically_normal()));
  }
  // The operations below all take a single "path".
  const auto text = args.get<std::string>("path");
  if (!text) return failure(text.error());
  const fs::path p = *text;
  if (op == "normalize") return value(text_of(p.lexically_normal()));
  if (op == "dirname") return value(text_of(p.parent_path()));
  // The dot is cut off: "a.tar.gz" gives "gz". Names without an extension are caught first, since
  // substr(1) throws on an empty string.
  if (op == "extname") return value(p.has_extension() ? text_of(p.extension()).substr(1) : "");
  if (op == "is_absolute") return value(p.is_absolute());
  if (op == "basename") {
    std::string base = text_of(p.filename());
    const auto ext = args.get_or<std::string>("ext", "");
    if (!ext) return failure(ext.error());
    // The ending is compared as written, dot included: "report.txt" gives "report" for ".txt" but
    // "report." for "txt". An ending that does not match leaves the name whole.
    if (!ext->empty() && base.ends_with(*ext)) base.resize(base.size() - ext->size());
    return value(base);
  }
  return failure(not_found_text("path." + std::string(op)));
}

}  // namespace veltrisca::shell
