// The local scheme's path serving over a small asset table: whatever the request path, it
// serves one asset of the table, whole, with the type its name gives.
#include <brotli/encode.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "shell/assets/assets.hpp"

namespace {

using veltrisca::shell::Asset;
using veltrisca::shell::AssetTable;

struct Source {
  std::string_view key;
  std::string_view content;
};

constexpr std::array<Source, 5> sources = {{
    {"/index.html", "<!doctype html><title>index</title>"},
    {"/about.html", "<p>about</p>"},
    {"/docs/index.html", "<p>docs</p>"},
    {"/assets/app.js", "console.log('app')"},
    {"/assets/a b%.css", "body{}"},
}};

std::vector<std::uint8_t> compress(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  FUZZ_CHECK(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW,
                                   BROTLI_DEFAULT_MODE, text.size(),
                                   reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                   out.data()));
  out.resize(size);
  return out;
}

struct Table {
  std::vector<std::vector<std::uint8_t>> compressed;
  std::vector<Asset> assets;
  AssetTable table;

  Table() {
    for (const auto& s : sources) compressed.push_back(compress(s.content));
    for (std::size_t i = 0; i < sources.size(); ++i)
      assets.push_back({sources[i].key, compressed[i]});
    table = {assets, {}};
  }
};

const Source* source_named(std::string_view name) {
  for (const auto& s : sources)
    if (s.key.substr(1) == name) return &s;
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Table table;
  const std::string_view path(reinterpret_cast<const char*>(data), size);

  const auto served = veltrisca::shell::serve_local_request(table.table, path);
  const Source* source = source_named(served.name);
  FUZZ_CHECK(source != nullptr);
  FUZZ_CHECK(served.bytes == source->content);
  FUZZ_CHECK(served.content_type == veltrisca::shell::content_type_for(served.name));

  // A path naming an asset exactly serves that asset.
  if (const Source* exact = source_named(veltrisca::shell::percent_decode(path.substr(path.starts_with('/'))));
      exact && !path.ends_with('/'))
    FUZZ_CHECK(served.name == exact->key.substr(1));

  FUZZ_CHECK(veltrisca::shell::percent_decode(path).size() <= path.size());
  return 0;
}
