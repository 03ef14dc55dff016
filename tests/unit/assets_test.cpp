#include "shell/assets/assets.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "config/generated.hpp"

namespace {

using veltrisca::generated::asset_table;
using veltrisca::shell::serve_local_request;

std::string dist_file(const std::string& name) {
  std::ifstream in(std::string(VELTRISCA_DIST_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(LocalOrigin, ServesRequestPathsByTheFallbackRules) {
  const std::string css = "assets/index-oZZ3T4rh.css";
  const std::string js = "assets/index-CFo2Iau-.js";
  struct Row {
    std::string request, asset, type;
  };
  const Row rows[] = {
      {"", "index.html", "text/html"},
      {"/", "index.html", "text/html"},
      {"/index.html", "index.html", "text/html"},
      {"/index", "index.html", "text/html"},          // name + ".html"
      {"/favicon.ico", "index.html", "text/html"},    // every miss ends at the document
      {"/assets", "index.html", "text/html"},
      {"/" + css, css, "text/css"},
      {"/" + css + "/", css, "text/css"},             // one trailing "/" dropped
      {"/" + js, js, "text/javascript"},
      {"/assets/index%2DCFo2Iau-.js", js, "text/javascript"},  // percent-decoded
      {"%2F" + js, js, "text/javascript"},
      {"/" + js + "//", "index.html", "text/html"},   // only one "/" is dropped
      {"/%zz", "index.html", "text/html"},            // a bad escape stays as written
  };
  for (const auto& row : rows) {
    const auto served = serve_local_request(asset_table, row.request);
    EXPECT_EQ(served.name, row.asset) << row.request;
    EXPECT_EQ(served.content_type, row.type) << row.request;
    EXPECT_EQ(served.bytes, dist_file(row.asset)) << row.request;
  }
}

TEST(LocalOrigin, StoresEveryPageFileCompressedAndWhole) {
  ASSERT_EQ(asset_table.assets.size(), 3u);
  for (const auto& asset : asset_table.assets) {
    ASSERT_TRUE(asset.key.starts_with("/"));
    const std::string name(asset.key.substr(1));
    const auto original = dist_file(name);
    EXPECT_LT(asset.brotli.size(), original.size()) << name;
    EXPECT_EQ(serve_local_request(asset_table, asset.key).bytes, original) << name;
  }
}

// Python's answer, computed independently of the build step.
std::string python_script_digest() {
#ifdef VELTRISCA_SCRIPT_DIGEST_FILE
  // Under Wine no Linux program can be started: the build asked Python beforehand.
  std::ifstream in(VELTRISCA_SCRIPT_DIGEST_FILE);
  std::string digest;
  std::getline(in, digest);
  return digest;
#else
  const std::string script = std::string(VELTRISCA_DIST_DIR) + "/assets/index-CFo2Iau-.js";
  const std::string command =
      "python3 -c \"import base64,hashlib,sys; "
      "print(base64.b64encode(hashlib.sha256(open(sys.argv[1],'rb').read()).digest()).decode())\" " +
      script;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::array<char, 128> buffer{};
  std::string digest = fgets(buffer.data(), buffer.size(), pipe) ? buffer.data() : "";
  pclose(pipe);
  if (digest.ends_with('\n')) digest.pop_back();
  return digest;
#endif
}

TEST(LocalOrigin, ScriptHashIsTheSha256OfTheServedScript) {
  const std::string digest = python_script_digest();
  ASSERT_EQ(digest.size(), 44u);
  ASSERT_EQ(asset_table.script_hashes.size(), 1u);
  EXPECT_EQ(asset_table.script_hashes[0].kind, "script");
  EXPECT_EQ(asset_table.script_hashes[0].value, "'sha256-" + digest + "'");
}

}  // namespace
