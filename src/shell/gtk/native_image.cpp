// Images: decoded by GdkPixbuf's loaders, handed back as RGBA.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/gtk/backend.hpp"

namespace veltrisca::shell::gtk {
namespace {

std::expected<Image, std::string> image_of(GdkPixbuf* decoded) {
  if (!decoded) return std::unexpected(std::string());
  auto pixbuf = GObjectPtr<GdkPixbuf>::retain(decoded);
  if (!gdk_pixbuf_get_has_alpha(pixbuf.get()))
    pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(pixbuf.get(), FALSE, 0, 0, 0));
  if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8)
    return std::unexpected(std::string());
  Image image{gdk_pixbuf_get_width(pixbuf.get()), gdk_pixbuf_get_height(pixbuf.get()), {}};
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  const auto row = static_cast<std::size_t>(image.width) * 4;
  image.rgba.reserve(row * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    const guchar* start = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    image.rgba.insert(image.rgba.end(), start, start + row);
  }
  return image;
}

std::unexpected<std::string> failure_of(GError* raw) {
  GErrorPtr error(raw);
  return std::unexpected(error ? std::string(error->message) : std::string());
}

}  // namespace

std::expected<Image, std::string> GtkPlatform::decode_image(const std::string& bytes) {
  auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  GError* error = nullptr;
  if (!gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                               bytes.size(), &error))
    return failure_of(error);
  if (!gdk_pixbuf_loader_close(loader.get(), &error)) return failure_of(error);
  return image_of(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

std::expected<Image, std::string> GtkPlatform::load_image_file(const std::filesystem::path& file) {
  GError* error = nullptr;
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(file.c_str(), &error));
  if (!pixbuf) return failure_of(error);
  return image_of(pixbuf.get());
}

GObjectPtr<GdkPixbuf> pixbuf_of(const Image& image) {
  GBytesPtr bytes(g_bytes_new(image.rgba.data(), image.rgba.size()));
  return GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4));
}

}  // namespace veltrisca::shell::gtk
