#include "config/build_context.hpp"

#include <charconv>

#include "config/generated.hpp"

namespace veltrisca {
namespace {

std::expected<shell::Version, std::string> parse_version(std::string_view text) {
  shell::Version v;
  unsigned* parts[] = {&v.major, &v.minor, &v.patch};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (std::size_t i = 0; i < 3; ++i) {
    const auto [next, error] = std::from_chars(at, end, *parts[i]);
    if (error != std::errc() || next == at) return std::unexpected("bad version " + std::string(text));
    at = next;
    if (i < 2) {
      if (at == end || *at != '.') return std::unexpected("bad version " + std::string(text));
      ++at;
    }
  }
  if (at != end) return std::unexpected("bad version " + std::string(text));
  return v;
}

bool is_http_url(std::string_view url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

}  // namespace

std::expected<shell::AppContext, std::string> build_app_context() {
  const auto& c = generated::config_text;
  auto version = parse_version(c.version);
  if (!version) return std::unexpected(version.error());
  if (!is_http_url(c.dev_server)) return std::unexpected("bad development server address");
  for (const auto& entry : generated::permission_table.allowed)
    for (const auto& pattern : entry.window_labels)
      if (pattern.empty()) return std::unexpected("empty window-label pattern");

  return shell::AppContext{
      .product_name = std::string(c.product_name),
      .version = *version,
      .version_text = std::string(c.version),
      .identifier = std::string(c.identifier),
      .dev_server = std::string(c.dev_server),
      .windows = c.windows,
      .assets = generated::asset_table,
      .window_icon = c.window_icon_rgba,
      .icon_files = c.icon_files,
      .global_script_interface = c.global_script_interface,
      .permissions = generated::permission_table,
  };
}

}  // namespace veltrisca
