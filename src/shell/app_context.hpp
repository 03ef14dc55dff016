#pragma once
// The application context the shell runs with: fixed at build time, read-only once built.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "shell/assets/assets.hpp"
#include "shell/bridge/permissions.hpp"

namespace veltrisca::shell {

struct Version {
  unsigned major = 0, minor = 0, patch = 0;
};

struct WindowConfig {
  std::string_view label;
  std::string_view page;
  std::string_view title;
  int width, height;
  int min_width, min_height;
  bool centred, resizable, maximizable;
};

struct AppContext {
  std::string product_name;
  Version version;
  std::string version_text;
  std::string identifier;
  std::string dev_server;  // development runs only; a production build never contacts it
  std::span<const WindowConfig> windows;
  AssetTable assets;
  std::span<const std::uint8_t, 1024> window_icon;  // 16 x 16 RGBA, rows top to bottom
  std::span<const std::string_view> icon_files;
  bool global_script_interface = true;
  PermissionTable permissions;
};

}  // namespace veltrisca::shell
