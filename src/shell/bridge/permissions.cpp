#include "shell/bridge/permissions.hpp"

#include <algorithm>
#include <array>

namespace veltrisca::shell {
namespace {

constexpr std::array<std::string_view, 11> modules = {
    "app", "event", "image", "menu", "path", "resources", "tray", "webview", "window",
    "opener", "shell"};

bool any_match(std::span<const std::string_view> patterns, std::string_view text) {
  return std::ranges::any_of(patterns, [&](std::string_view p) { return glob_match(p, text); });
}

bool entry_matches(const GrantEntry& entry, std::string_view window_label,
                   std::string_view webview_label, OriginKind origin, std::string_view page_url) {
  const bool label_fits = any_match(entry.window_labels, window_label) ||
                          any_match(entry.webview_labels, webview_label);
  if (!label_fits) return false;
  if (entry.origin == OriginKind::local) return origin == OriginKind::local;
  return origin == OriginKind::remote && any_match(entry.remote_urls, page_url);
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one back-track point: linear in practice, no recursion.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t]) && pattern[p] != '*') {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string_view module_of(std::string_view command) {
  const auto dot = command.find('.');
  return dot == std::string_view::npos ? std::string_view{} : command.substr(0, dot);
}

bool is_module_command(std::string_view command) {
  return std::ranges::find(modules, module_of(command)) != modules.end();
}

std::vector<const GrantEntry*> resolve(const PermissionTable& table, std::string_view command,
                                       std::string_view window_label,
                                       std::string_view webview_label, OriginKind origin,
                                       std::string_view page_url) {
  const auto fits = [&](const GrantEntry& e) {
    return e.command == command && entry_matches(e, window_label, webview_label, origin, page_url);
  };
  if (std::ranges::any_of(table.denied, fits)) return {};
  std::vector<const GrantEntry*> found;
  for (const auto& entry : table.allowed)
    if (fits(entry)) found.push_back(&entry);
  return found;
}

ScopeLists module_scope(const PermissionTable& table, std::string_view module) {
  const auto it = std::ranges::find(table.module_scopes, module, &ModuleScope::module);
  if (it == table.module_scopes.end()) return {};
  return {it->allow, it->deny};
}

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

std::expected<CallRoute, std::string> authorise_call(const PermissionTable& table,
                                                     const Caller& caller,
                                                     std::string_view command) {
  if (is_module_command(command)) {
    if (resolve(table, command, caller.window_label, caller.webview_label, caller.origin,
                caller.url)
            .empty())
      return std::unexpected(not_allowed_text(command));
    return CallRoute::module_operation;
  }
  if (caller.origin != OriginKind::local) return std::unexpected(not_allowed_text(command));
  return CallRoute::launcher_command;
}

}  // namespace veltrisca::shell
