// The bridge's end for a page's message: parsing, the permission decision, argument decoding and
// every module operation, on the tests' fake backend (which opens and shows nothing). Whatever
// the message, it is answered exactly once, the answer is JSON, and nothing throws.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "config/build_context.hpp"
#include "fuzz_check.hpp"
#include "shell/app_state.hpp"
#include "shell/bridge/args.hpp"
#include "shell/bridge/bridge.hpp"
#include "shell/bridge/call.hpp"
#include "shell/system/utf8.hpp"
#include "support/fake_platform.hpp"

namespace {

using namespace veltrisca::shell;
using Json = nlohmann::json;

// Depth of a parsed value, without recursion.
int depth_of(const Json& root) {
  int deepest = 0;
  std::vector<std::pair<const Json*, int>> stack = {{&root, 1}};
  while (!stack.empty()) {
    const auto [value, depth] = stack.back();
    stack.pop_back();
    if (!value->is_structured()) continue;
    deepest = std::max(deepest, depth);
    for (const auto& child : *value) stack.emplace_back(&child, depth + 1);
  }
  return deepest;
}

// Reads every member as every kind an operation may ask for: never throws.
void decode_every_way(const Json& arguments) {
  const Args args(arguments);
  if (!arguments.is_object()) return;
  for (const auto& [name, value] : arguments.items()) {
    (void)args.get<std::string>(name);
    (void)args.get<bool>(name);
    (void)args.get<double>(name);
    (void)args.get<int>(name);
    (void)args.get<std::int64_t>(name);
    (void)args.get<std::uint64_t>(name);
    (void)args.get<Json>(name);
    if (const auto nested = args.get<Args>(name)) (void)nested->get<std::string>("x");
    (void)args.get_or<int>(name, 0);
    (void)args.has(name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);

  const auto call = parse_call(message);
  if (call) {
    FUZZ_CHECK(Json::accept(message));
    FUZZ_CHECK(depth_of(call->args) < max_call_depth);
    decode_every_way(call->args);
  }

  static const auto context = veltrisca::build_app_context();
  FUZZ_CHECK(context.has_value());
  auto platform = std::make_unique<veltrisca::test::FakePlatform>();
  auto& fake = *platform;
  auto app = std::make_shared<detail::AppState>(*context, std::move(platform));
  veltrisca::test::add_window(app, "main");
  app->live_windows.insert("main");
  // Launcher commands are not taken here: they would start the installer.
  app->dispatch = [](Call) { return false; };

  const Caller page{"main", "main", OriginKind::local, "veltrisca://localhost/index.html"};
  int answers = 0;
  handle_page_message(app, page, message, [&](std::expected<std::string, std::string> reply) {
    ++answers;
    FUZZ_CHECK(reply.has_value() == call.has_value());
    if (reply) {
      FUZZ_CHECK(Json::accept(*reply));
      FUZZ_CHECK(veltrisca::is_valid_utf8(*reply));
      FUZZ_CHECK(Json::parse(*reply).at("id") == call->id);
    }
  });
  fake.run_posted();  // answers, and the emissions the call made
  for (const auto& [window, script] : fake.scripts) FUZZ_CHECK(veltrisca::is_valid_utf8(script));

  return 0;
}
