#include "shell/bridge/permissions.hpp"

#include <gtest/gtest.h>

#include <map>

#include "config/generated.hpp"
#include "shell/modules/opener_scope.hpp"

namespace {

using namespace veltrisca::shell;
using veltrisca::generated::permission_table;

TEST(PermissionTable, GrantsTheDefaultSetsToTheMainWindowAtTheLocalOrigin) {
  std::map<std::string, int> per_module;
  for (const auto& entry : permission_table.allowed) {
    ++per_module[std::string(module_of(entry.command))];
    ASSERT_EQ(entry.window_labels.size(), 1u) << entry.command;
    EXPECT_EQ(entry.window_labels[0], "main");
    EXPECT_TRUE(entry.webview_labels.empty());
    EXPECT_EQ(entry.origin, OriginKind::local);
  }
  EXPECT_EQ(permission_table.allowed.size(), 94u);
  EXPECT_TRUE(permission_table.denied.empty());
  const std::map<std::string, int> expected = {
      {"app", 8},  {"event", 4}, {"image", 5},   {"menu", 22},    {"path", 8},
      {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 28}, {"opener", 2}};
  EXPECT_EQ(per_module, expected);  // and nothing of "shell"
}

TEST(PermissionTable, OpenerScopeIsTheOnlyModuleScope) {
  ASSERT_EQ(permission_table.module_scopes.size(), 1u);
  const auto scope = module_scope(permission_table, "opener");
  std::vector<std::string> allow;
  for (const auto& e : scope.allow) allow.emplace_back(e.url);
  EXPECT_EQ(allow, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(scope.deny.empty());
  EXPECT_TRUE(module_scope(permission_table, "shell").allow.empty());
}

TEST(PermissionTable, ResolvesByCommandWindowAndOrigin) {
  struct Row {
    const char* command;
    const char* window;
    OriginKind origin;
    bool allowed;
  };
  const auto local = OriginKind::local, remote = OriginKind::remote;
  const Row rows[] = {
      {"event.listen", "main", local, true},
      {"event.unlisten", "main", local, true},
      {"window.title", "main", local, true},
      {"window.inner_size", "main", local, true},
      {"window.toggle_maximize", "main", local, true},
      {"opener.open_url", "main", local, true},
      {"window.title", "main", remote, false},      // the web UI in the same window
      {"event.listen", "main", remote, false},
      {"window.title", "Main", local, false},       // `main` matches only "main"
      {"window.title", "main2", local, false},
      {"window.title", "", local, false},
      {"window.set_size", "main", local, false},    // changing operations are not granted
      {"window.set_position", "main", local, false},
      {"window.close", "main", local, false},
      {"webview.set_webview_zoom", "main", local, false},
      {"opener.open_path", "main", local, false},
      {"shell.execute", "main", local, false},
      {"shell.spawn", "main", local, false},
      {"shell.kill", "main", local, false},
      {"shell.stdin_write", "main", local, false},
      {"shell.open", "main", local, false},
      {"run_setup", "main", local, false},          // own commands have no entries
      {"Window.title", "main", local, false},
  };
  for (const auto& row : rows) {
    const auto found = resolve(permission_table, row.command, row.window, row.window, row.origin,
                               row.origin == local ? "veltrisca://localhost/index.html"
                                                   : "http://localhost:7860/");
    EXPECT_EQ(!found.empty(), row.allowed) << row.command << " from " << row.window;
  }
}

TEST(PermissionTable, DeniedEntriesWinAndRemoteGrantsMatchTheirUrls) {
  const std::string_view windows[] = {"main"};
  const std::string_view remote_urls[] = {"https://example.org/*"};
  const GrantEntry allowed[] = {{"window.title", windows, {}, OriginKind::local, {}},
                                {"window.theme", windows, {}, OriginKind::remote, remote_urls}};
  const GrantEntry denied[] = {{"window.title", windows, {}, OriginKind::local, {}}};
  const PermissionTable table{allowed, denied, {}};
  EXPECT_TRUE(resolve(table, "window.title", "main", "", OriginKind::local, "").empty());
  EXPECT_FALSE(resolve(table, "window.theme", "main", "", OriginKind::remote,
                       "https://example.org/page").empty());
  EXPECT_TRUE(resolve(table, "window.theme", "main", "", OriginKind::remote,
                      "https://example.org.evil/").empty());
}

TEST(Glob, MatchesRunsIncludingSlashes) {
  struct Row {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Row rows[] = {
      {"main", "main", true},       {"main", "main ", false},     {"main", "mai", false},
      {"*", "", true},              {"*", "a/b", true},           {"https://*", "https://a/b?c", true},
      {"https://*", "https:/", false}, {"a*b*c", "abbbc", true},  {"a*b*c", "acb", false},
      {"m?in", "main", true},       {"*.js", "x/y.js", true},     {"**", "anything", true},
  };
  for (const auto& row : rows)
    EXPECT_EQ(glob_match(row.pattern, row.text), row.matches) << row.pattern << " ~ " << row.text;
}

TEST(OpenerScope, AllowsOnlyTheFourSchemesAsWritten) {
  const auto scope = module_scope(permission_table, "opener");
  struct Row {
    const char* url;
    bool allowed;
  };
  const Row rows[] = {
      {"https://example.org/x", true}, {"http://localhost:7860/", true},
      {"mailto:someone@example.org", true}, {"tel:+40123456789", true},
      {"file:///etc/passwd", false},   {"ftp://example.org/", false},
      {"javascript:alert(1)", false},  {"data:text/html,<b>x</b>", false},
      {"HTTPS://example.org/", false},  // case-sensitive: patterns match as written
      {"https:example.org", false},    {" https://example.org", false},
      {"", false},
  };
  for (const auto& row : rows) {
    const auto decided = check_url_scope(scope, row.url);
    EXPECT_EQ(decided.has_value(), row.allowed) << row.url;
    if (!row.allowed) {
      EXPECT_EQ(decided.error(), std::string("Not allowed to open url ") + row.url);
    }
  }
}

TEST(ModuleCommands, AreRecognisedByTheirModulePrefix) {
  EXPECT_TRUE(is_module_command("window.title"));
  EXPECT_TRUE(is_module_command("shell.execute"));
  EXPECT_TRUE(is_module_command("window.no_such_operation"));
  EXPECT_FALSE(is_module_command("run_setup"));
  EXPECT_FALSE(is_module_command("launch_app"));
  EXPECT_FALSE(is_module_command("windows.title"));
  EXPECT_FALSE(is_module_command("window"));
}

}  // namespace
