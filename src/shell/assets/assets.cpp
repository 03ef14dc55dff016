#include "shell/assets/assets.hpp"

#include <algorithm>
#include <brotli/decode.h>

namespace veltrisca::shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decompress(std::span<const std::uint8_t> stored) {
  std::string out;
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  std::size_t available_in = stored.size();
  const std::uint8_t* next_in = stored.data();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t available_out = 0;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           nullptr, nullptr);
    const std::uint8_t* chunk = nullptr;
    std::size_t chunk_size = 0;
    while ((chunk = BrotliDecoderTakeOutput(state, &chunk_size)) && chunk_size > 0)
      out.append(reinterpret_cast<const char*>(chunk), chunk_size);
  }
  BrotliDecoderDestroyInstance(state);
  return out;
}

}  // namespace

const Asset* AssetTable::find(std::string_view key) const {
  const auto it = std::ranges::find(assets, key, &Asset::key);
  return it == assets.end() ? nullptr : &*it;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string_view content_type_for(std::string_view name) {
  if (name.ends_with(".html")) return "text/html";
  if (name.ends_with(".css")) return "text/css";
  if (name.ends_with(".js")) return "text/javascript";
  return "application/octet-stream";
}

ServedAsset serve_local_request(const AssetTable& table, std::string_view request_path) {
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string name = percent_decode(request_path);
  if (name.starts_with('/')) name.erase(0, 1);
  if (name.empty()) name = "index.html";

  const std::string candidates[] = {name, name + ".html", name + "/index.html", "index.html"};
  for (const auto& candidate : candidates) {
    if (const Asset* asset = table.find("/" + candidate)) {
      return {candidate, std::string(content_type_for(candidate)), decompress(asset->brotli)};
    }
  }
  return {"index.html", "text/html", {}};  // unreachable with a well-formed table
}

}  // namespace veltrisca::shell
