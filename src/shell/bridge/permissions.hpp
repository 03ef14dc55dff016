#pragma once
// The compiled permission table and the decisions made with it.
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veltrisca::shell {

enum class OriginKind { local, remote };

struct GrantEntry {
  std::string_view command;                        // "module.operation"
  std::span<const std::string_view> window_labels;  // glob patterns
  std::span<const std::string_view> webview_labels; // glob patterns
  OriginKind origin = OriginKind::local;
  std::span<const std::string_view> remote_urls;    // patterns, for OriginKind::remote only
};

struct ScopeEntry {
  std::string_view url;  // glob pattern
};

struct ModuleScope {
  std::string_view module;
  std::span<const ScopeEntry> allow;
  std::span<const ScopeEntry> deny;
};

struct PermissionTable {
  std::span<const GrantEntry> allowed;
  std::span<const GrantEntry> denied;
  std::span<const ModuleScope> module_scopes;
};

// `*` matches any run of characters, "/" included; `?` one character; all else itself.
bool glob_match(std::string_view pattern, std::string_view text);

// The module a command belongs to ("window" for "window.title"); empty for names without one.
std::string_view module_of(std::string_view command);

// Whether a command names an operation of one of the shell's modules or facilities.
bool is_module_command(std::string_view command);

// The allowed entries matching a call, or nothing when a denied entry matches or none allows.
std::vector<const GrantEntry*> resolve(const PermissionTable& table, std::string_view command,
                                       std::string_view window_label,
                                       std::string_view webview_label, OriginKind origin,
                                       std::string_view page_url);

struct ScopeLists {
  std::span<const ScopeEntry> allow;
  std::span<const ScopeEntry> deny;
};
ScopeLists module_scope(const PermissionTable& table, std::string_view module);

std::string not_allowed_text(std::string_view command);  // "Command X not allowed by ACL"
std::string not_found_text(std::string_view command);    // "Command X not found"

// Who makes a call: the page's window and web view, whether it is our embedded page, its address.
struct Caller {
  std::string window_label;
  std::string webview_label;
  OriginKind origin = OriginKind::remote;
  std::string url;
};

enum class CallRoute { module_operation, launcher_command };

// The one decision on every call from a page: a module operation needs a grant of the table;
// any other name is one of the launcher's own commands, for our embedded page only.
std::expected<CallRoute, std::string> authorise_call(const PermissionTable& table,
                                                     const Caller& caller,
                                                     std::string_view command);

}  // namespace veltrisca::shell
