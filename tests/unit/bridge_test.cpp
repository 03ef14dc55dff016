#include "shell/bridge/bridge.hpp"

#include <gtest/gtest.h>

#include "config/generated.hpp"

namespace {

using namespace veltrisca::shell;

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(Bridge, ReadsCallsAndRefusesWhatItCannotRead) {
  const auto call = parse_call(R"({"id":7,"cmd":"run_setup","args":{"a":[1,"]"]}})");
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->id, 7);
  EXPECT_EQ(call->command, "run_setup");
  EXPECT_EQ(call->args["a"][1], "]");

  const struct {
    std::string message;
    std::string error;
  } refused[] = {
      {"", "malformed call"},
      {"[]", "malformed call"},
      {R"({"id":"7","cmd":"x"})", "malformed call"},
      {R"({"id":1.5,"cmd":"x"})", "malformed call"},
      {R"({"id":1,"cmd":5})", "malformed call"},
      {R"({"id":1,"cmd":"x"} trailing)", "malformed call"},
      {"{\"id\":1,\"cmd\":\"\xff\"}", "malformed call"},
      {R"({"id":1,"cmd":"x","args":)" + nested(200) + "}",
       "malformed call: nested deeper than 128 levels"},
      {std::string(max_call_bytes + 1, ' '), "malformed call: larger than 16 MiB"},
  };
  for (const auto& r : refused) {
    const auto result = parse_call(r.message);
    ASSERT_FALSE(result.has_value()) << r.message.substr(0, 60);
    EXPECT_EQ(result.error(), r.error);
  }
  // Brackets inside strings do not count as nesting; 128 levels are still read.
  EXPECT_TRUE(parse_call(R"({"id":1,"cmd":"x","args":")" + std::string(500, '[') + "\"}"));
  EXPECT_TRUE(parse_call(R"({"id":1,"cmd":"x","args":)" + nested(127) + "}"));
  // 500,000 levels are refused quickly and without exhausting the stack.
  EXPECT_FALSE(parse_call(R"({"id":1,"cmd":"x","args":)" + nested(500000) + "}"));
}

TEST(Bridge, RepliesCarryTheValueAsGiven) {
  EXPECT_EQ(reply_text(3, true, "null"), R"({"id":3,"ok":true,"value":null})");
  EXPECT_EQ(reply_text(-1, false, R"("no")"), R"({"id":-1,"ok":false,"value":"no"})");
}

TEST(Bridge, AuthorisesModuleOperationsByTableAndCommandsByOrigin) {
  const auto& table = veltrisca::generated::permission_table;
  const Caller wizard{"main", "main", OriginKind::local, "veltrisca://localhost/index.html"};
  const Caller web_ui{"main", "main", OriginKind::remote, "http://localhost:7860/"};
  const Caller other_window{"second", "second", OriginKind::local, "veltrisca://localhost/"};
  const struct {
    const Caller& caller;
    std::string command;
    std::expected<CallRoute, std::string> route;
  } rows[] = {
      {wizard, "event.listen", CallRoute::module_operation},
      {wizard, "window.title", CallRoute::module_operation},
      {wizard, "run_setup", CallRoute::launcher_command},
      {wizard, "Run_setup", CallRoute::launcher_command},  // the dispatch says "not found"
      {wizard, "window.set_size", std::unexpected("Command window.set_size not allowed by ACL")},
      {wizard, "shell.execute", std::unexpected("Command shell.execute not allowed by ACL")},
      {web_ui, "event.listen", std::unexpected("Command event.listen not allowed by ACL")},
      {web_ui, "run_setup", std::unexpected("Command run_setup not allowed by ACL")},
      {web_ui, "launch_app", std::unexpected("Command launch_app not allowed by ACL")},
      {other_window, "window.title", std::unexpected("Command window.title not allowed by ACL")},
  };
  for (const auto& row : rows)
    EXPECT_EQ(authorise_call(table, row.caller, row.command), row.route)
        << row.caller.url << " " << row.command;
}

}  // namespace
