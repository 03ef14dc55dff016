// Well-known folders and path text operations.
#include <filesystem>

#include "shell/gtk/module_ops.hpp"

namespace veltrisca::shell::gtk {
namespace {

namespace fs = std::filesystem;

// GLib returns null for a user folder that is not configured. A path must not be built from null,
// so the result is an empty optional.
std::optional<fs::path> special(GUserDirectory which) {
  const char* dir = g_get_user_special_dir(which);
  return dir ? std::optional<fs::path>(dir) : std::nullopt;
}

// Maps a folder name to a path without creating the folder or checking that it exists. An unknown
// name and an unconfigured user folder both give an empty result.
std::optional<fs::path> directory(WebView& caller, std::string_view name) {
  const auto& app = *caller.app;
  const fs::path id = app.context.identifier;
  if (name == "home") return app.home_dir;
  if (name == "resource") return app.resource_dir;
  if (name == "temp") return fs::path(g_get_tmp_dir());
  if (name == "config") return fs::path(g_get_user_config_dir());
  if (name == "data") return fs::path(g_get_user_data_dir());
  if (name == "cache") return fs::path(g_get_user_cache_dir());
  // With a configuration folder of "/home/u/.config" and the identifier "demo" this gives
  // "/home/u/.config/demo".
  if (name == "app_config") return fs::path(g_get_user_config_dir()) / id;
  if (name == "app_data") return fs::path(g_get_user_data_dir()) / id;
  if (name == "app_cache") return fs::path(g_get_user_cache_dir()) / id;
  if (name == "desktop") return special(G_USER_DIRECTORY_DESKTOP);
  if (name == "document") return special(G_USER_DIRECTORY_DOCUMENTS);
  if (name == "download") return special(G_USER_DIRECTORY_DOWNLOAD);
  if (name == "music") return special(G_USER_DIRECTORY_MUSIC);
  if (name == "picture") return special(G_USER_DIRECTORY_PICTURES);
  if (name == "video") return special(G_USER_DIRECTORY_VIDEOS);
  if (name == "public") return special(G_USER_DIRECTORY_PUBLIC_SHARE);
  if (name == "template") return special(G_USER_DIRECTORY_TEMPLATES);
  return std::nullopt;
}

// A missing or non-list argument gives an empty list, and entries that are not strings are
// skipped.
std::vector<std::string> string_list(const json& args, const char* name) {
  std::vector<std::string> out;
  if (args.contains(name) && args[name].is_array())
    for (const auto& item : args[name])
      if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

}  // namespace

Answer path_command(WebView& caller, std::string_view op, const json& args) {
  if (op == "resolve_directory") {
    const auto name = string_arg(args, "directory");
    const auto dir = name ? directory(caller, *name) : std::nullopt;
    if (!dir) return failure("unknown folder");
    const auto path = string_arg(args, "path");
    return value((path ? *dir / *path : *dir).string());
  }
  if (op == "join" || op == "resolve") {
    fs::path joined;
    // Each `/=` adds a separator as needed, but an absolute part replaces what came before: "a",
    // "/b" gives "/b".
    for (const auto& part : string_list(args, "paths")) joined /= part;
    if (op == "resolve") {
      std::error_code error;
      joined = fs::absolute(joined, error);
      if (error) return failure(error.message());
    }
    // Works on the text alone: links are not followed and nothing has to exist. "a", "b", "..",
    // "c" becomes "a/c".
    return value(joined.lexically_normal().string());
  }
  const auto path = string_arg(args, "path");
  if (!path) return failure("invalid path");
  const fs::path p = *path;
  if (op == "normalize") return value(p.lexically_normal().string());
  if (op == "dirname") return value(p.parent_path().string());
  // Drops the dot, so "x.tar.gz" gives "gz". The test comes first because substr(1) throws on an
  // empty string.
  if (op == "extname") return value(p.has_extension() ? p.extension().string().substr(1) : "");
  if (op == "is_absolute") return value(p.is_absolute());
  if (op == "basename") {
    std::string base = p.filename().string();
    // The suffix is cut as given: "a.txt" with ".txt" leaves "a", with "txt" it leaves "a.".
    if (const auto ext = string_arg(args, "ext"); ext && base.ends_with(*ext))
      base.resize(base.size() - ext->size());
    return value(base);
  }
  return failure("Command path." + std::string(op) + " not found");
}

}  // namespace veltrisca::shell::gtk
