// Images the page holds as resources.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/gtk/backend.hpp"

namespace veltrisca::shell::gtk {
namespace {

using nlohmann::json;

struct Image {
  GObjectPtr<GdkPixbuf> pixbuf;
};

Answer keep(detail::AppState& app, const WebView& caller, GObjectPtr<GdkPixbuf> pixbuf) {
  if (!pixbuf) return failure("invalid image");
  if (!gdk_pixbuf_get_has_alpha(pixbuf.get()))
    pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(pixbuf.get(), FALSE, 0, 0, 0));
  return value(app.resources.add(Image{std::move(pixbuf)}, caller.label));
}

Read<std::string> bytes_arg(const Args& args, const char* name) {
  const auto list = args.get<json>(name);
  if (!list) return std::unexpected(list.error());
  const auto invalid = std::unexpected(invalid_argument_text(name, "a list of bytes"));
  if (!list->is_array()) return invalid;
  std::string bytes;
  bytes.reserve(list->size());
  for (const auto& b : *list) {
    if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) return invalid;
    bytes.push_back(static_cast<char>(b.get<unsigned>()));
  }
  return bytes;
}

Answer failure_of(GError* raw, const char* fallback) {
  GErrorPtr error(raw);
  return failure(error ? error->message : fallback);
}

}  // namespace

GdkPixbuf* image_by_id(const detail::AppState& app, ResourceId id) {
  const auto* image = app.resources.get<Image>(id);
  return image ? image->pixbuf.get() : nullptr;
}

Answer image_operation(GtkPlatform& backend, const WebView& caller, std::string_view op,
                       const Args& args) {
  auto& app = backend.state();
  if (op == "new") {
    const auto rgba = bytes_arg(args, "rgba");
    if (!rgba) return failure(rgba.error());
    const auto width = args.get<int>("width");
    if (!width) return failure(width.error());
    const auto height = args.get<int>("height");
    if (!height) return failure(height.error());
    if (*width <= 0 || *height <= 0 ||
        rgba->size() != static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height) * 4)
      return failure("invalid image: the size does not match the pixels");
    GBytesPtr bytes(g_bytes_new(rgba->data(), rgba->size()));
    return keep(app, caller,
                GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
                    bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, *width, *height, *width * 4)));
  }
  if (op == "from_bytes") {
    const auto data = bytes_arg(args, "bytes");
    if (!data) return failure(data.error());
    auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    GError* error = nullptr;
    if (!gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(data->data()),
                                 data->size(), &error))
      return failure_of(error, "invalid image");
    if (!gdk_pixbuf_loader_close(loader.get(), &error)) return failure_of(error, "invalid image");
    return keep(app, caller,
                GObjectPtr<GdkPixbuf>::retain(gdk_pixbuf_loader_get_pixbuf(loader.get())));
  }
  if (op == "from_path") {
    const auto path = args.get<std::string>("path");
    if (!path) return failure(path.error());
    GError* error = nullptr;
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(path->c_str(), &error));
    if (!pixbuf) return failure_of(error, "invalid image");
    return keep(app, caller, std::move(pixbuf));
  }
  const auto rid = args.get<std::uint64_t>("rid");
  if (!rid) return failure(rid.error());
  GdkPixbuf* image = image_by_id(app, *rid);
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
  return failure(not_found_text("image." + std::string(op)));
}

}  // namespace veltrisca::shell::gtk
