// Images the page holds as resources, kept as RGBA: the backend decodes, and turns them into
// its own kind where one is shown (a tray or menu icon).
#include <nlohmann/json.hpp>

#include "shell/app_state.hpp"
#include "shell/modules/modules.hpp"

namespace veltrisca::shell {
namespace {

using nlohmann::json;

// Turns a JSON list into raw bytes: [0, 16, 255] gives three. One bad element, such as 256, -1 or
// 1.5, refuses the whole list.
Read<std::string> bytes_arg(const Args& args, const char* name) {
  const auto list = args.get<json>(name);
  if (!list) return std::unexpected(list.error());
  const auto invalid = std::unexpected(invalid_argument_text(name, "a list of bytes"));
  if (!list->is_array()) return invalid;
  std::string bytes;
  bytes.reserve(list->size());
  for (const auto& b : *list) {
    // The type is tested first because get would throw on a string and wrap a negative number
    // round.
    if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) return invalid;
    bytes.push_back(static_cast<char>(b.get<unsigned>()));
  }
  return bytes;
}

// Common end of the three operations that make an image: stores it under the caller's web view and
// answers its id, or passes on the error, with a general text where the decoder gave none.
Answer keep(detail::AppState& app, const Caller& caller, std::expected<Image, std::string> image) {
  if (!image) return failure(image.error().empty() ? "invalid image" : image.error());
  return value(app.resources.add(std::move(*image), caller.webview_label));
}

}  // namespace

// The pointer is into the resource table and is null when the id names no image. Whoever needs the
// picture for longer copies it, as a menu item does with its icon.
const Image* image_by_id(const detail::AppState& app, ResourceId id) {
  return app.resources.get<Image>(id);
}

Answer image_operation(detail::AppState& app, const Caller& caller, std::string_view op,
                       const Args& args) {
  if (op == "new") {
    auto rgba = bytes_arg(args, "rgba");
    if (!rgba) return failure(rgba.error());
    const auto width = args.get<int>("width");
    if (!width) return failure(width.error());
    const auto height = args.get<int>("height");
    if (!height) return failure(height.error());
    // The sign is tested first, since a negative size would become huge in the cast. Four bytes a
    // pixel: 2 x 3 needs exactly 24. Casting before multiplying keeps the product out of int range
    // limits.
    if (*width <= 0 || *height <= 0 ||
        rgba->size() != static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height) * 4)
      return failure("invalid image: the size does not match the pixels");
    return keep(app, caller, Image{*width, *height, {rgba->begin(), rgba->end()}});
  }
  if (op == "from_bytes") {
    const auto data = bytes_arg(args, "bytes");
    if (!data) return failure(data.error());
    return keep(app, caller, app.platform->decode_image(*data));
  }
  if (op == "from_path") {
    const auto path = args.get<std::string>("path");
    if (!path) return failure(path.error());
    return keep(app, caller, app.platform->load_image_file(*path));
  }
  // Everything below works on a held image, so the id is demanded before the operation's name is
  // looked at.
  const auto rid = args.get<std::uint64_t>("rid");
  if (!rid) return failure(rid.error());
  const Image* image = image_by_id(app, *rid);
  if (!image) return failure("no such image");
  if (op == "size") return value({{"width", image->width}, {"height", image->height}});
  if (op == "rgba") return value(image->rgba);
  return failure(not_found_text("image." + std::string(op)));
}

}  // namespace veltrisca::shell
