#pragma once
// Values generated at build time from config/, the built page files and the grant files.
#include <cstdint>
#include <span>
#include <string_view>

#include "shell/app_context.hpp"

namespace veltrisca::generated {

struct ConfigText {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  std::string_view frontend_dist;
  std::string_view dev_server;
  std::span<const shell::WindowConfig> windows;
  bool content_security_policy_set;
  bool global_script_interface;
  std::span<const std::string_view> icon_files;
  std::span<const std::uint8_t, 1024> window_icon_rgba;
};

extern const ConfigText config_text;
extern const shell::AssetTable asset_table;
extern const shell::PermissionTable permission_table;


}  // namespace veltrisca::generated
