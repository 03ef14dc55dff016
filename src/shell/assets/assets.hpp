#pragma once
// The embedded asset table and how the local origin serves it.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace veltrisca::shell {

struct Asset {
  std::string_view key;  // begins with "/"
  std::span<const std::uint8_t> brotli;
};

struct ScriptHash {
  std::string_view kind;   // "script"
  std::string_view value;  // CSP source form: 'sha256-<base64>'
};

struct AssetTable {
  std::span<const Asset> assets;
  std::span<const ScriptHash> script_hashes;  // carried for a content-security policy; none is set

  const Asset* find(std::string_view key) const;
};

struct ServedAsset {
  std::string name;          // the asset found, without the leading "/"
  std::string content_type;
  std::string bytes;         // decompressed
};

std::string percent_decode(std::string_view text);

// Every miss falls back to "index.html", which the table always holds.
ServedAsset serve_local_request(const AssetTable& table, std::string_view request_path);

std::string_view content_type_for(std::string_view asset_name);

}  // namespace veltrisca::shell
