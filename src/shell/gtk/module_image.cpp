// Images the page holds as resources, and releasing resources.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <unordered_map>

#include "shell/gtk/module_ops.hpp"

namespace veltrisca::shell::gtk {
namespace {

// Resources handed to pages, by id; UI thread only.
std::unordered_map<std::uint64_t, GObjectPtr<GdkPixbuf>> images;

Answer keep(GdkPixbuf* pixbuf) {
  if (!pixbuf) return failure("invalid image");
  if (!gdk_pixbuf_get_has_alpha(pixbuf)) {
    GdkPixbuf* with_alpha = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
    g_object_unref(pixbuf);
    pixbuf = with_alpha;
  }
  const auto id = new_resource_id();
  images.emplace(id, GObjectPtr<GdkPixbuf>::adopt(pixbuf));
  return value(id);
}

std::optional<std::string> bytes_arg(const json& args, const char* name) {
  if (!args.contains(name) || !args[name].is_array()) return std::nullopt;
  std::string bytes;
  bytes.reserve(args[name].size());
  for (const auto& b : args[name]) {
    if (!b.is_number_unsigned() || b.get<unsigned>() > 255) return std::nullopt;
    bytes.push_back(static_cast<char>(b.get<unsigned>()));
  }
  return bytes;
}

GdkPixbuf* image_of(const json& args) {
  const auto rid = resource_arg(args);
  const auto it = rid ? images.find(*rid) : images.end();
  return it == images.end() ? nullptr : it->second.get();
}

}  // namespace

Answer image_command(WebView&, std::string_view op, const json& args) {
  if (op == "new") {
    const auto rgba = bytes_arg(args, "rgba");
    const int width = args.value("width", 0), height = args.value("height", 0);
    if (!rgba || width <= 0 || height <= 0 ||
        rgba->size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
      return failure("invalid image");
    GBytesPtr bytes(g_bytes_new(rgba->data(), rgba->size()));
    return keep(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, width, height,
                                          width * 4));
  }
  if (op == "from_bytes") {
    const auto data = bytes_arg(args, "bytes");
    if (!data) return failure("invalid image");
    auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    GError* error = nullptr;
    if (!gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(data->data()),
                                 data->size(), &error) ||
        !gdk_pixbuf_loader_close(loader.get(), &error)) {
      GErrorPtr owned(error);
      return failure(owned ? owned->message : "invalid image");
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    return keep(pixbuf ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr);
  }
  if (op == "from_path") {
    const auto path = string_arg(args, "path");
    if (!path) return failure("invalid path");
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path->c_str(), &error);
    if (!pixbuf) {
      GErrorPtr owned(error);
      return failure(owned ? owned->message : "invalid image");
    }
    return keep(pixbuf);
  }
  GdkPixbuf* image = image_of(args);
  if (!image) return failure("no such image");
  const int width = gdk_pixbuf_get_width(image), height = gdk_pixbuf_get_height(image);
  if (op == "size") return value({{"width", width}, {"height", height}});
  if (op == "rgba") {
    json out = json::array();
    const int stride = gdk_pixbuf_get_rowstride(image);
    const guchar* pixels = gdk_pixbuf_read_pixels(image);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width * 4; ++x) out.push_back(pixels[y * stride + x]);
    return value(out);
  }
  return failure("Command image." + std::string(op) + " not found");
}

std::uint64_t new_resource_id() {
  static std::uint64_t next = 1;
  return next++;
}

std::optional<std::uint64_t> resource_arg(const json& args, const char* name) {
  if (!args.contains(name) || !args[name].is_number_unsigned()) return std::nullopt;
  return args[name].get<std::uint64_t>();
}

bool release_image(std::uint64_t rid) { return images.erase(rid) > 0; }

GdkPixbuf* image_by_rid(std::uint64_t rid) {
  const auto it = images.find(rid);
  return it == images.end() ? nullptr : it->second.get();
}

Answer resources_command(WebView&, std::string_view op, const json& args) {
  if (op != "close") return failure("Command resources." + std::string(op) + " not found");
  const auto rid = resource_arg(args);
  if (!rid) return failure("invalid resource id");
  if (!release_image(*rid) && !release_menu_resource(*rid)) release_tray(*rid);
  return success();
}

}  // namespace veltrisca::shell::gtk
