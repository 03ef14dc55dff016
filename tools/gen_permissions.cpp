// Build step: resolves the grant files against the shell's permission catalogue into the
// compiled permission table, so nothing is decided from files at run time; the catalogue itself stays
// out of the binary, as no grant is added while running. An unknown permission name fails the build.
//   gen_permissions OUT.cpp CATALOGUE_JSON GRANT_JSON...
#include <nlohmann/json.hpp>

#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "generated_source.hpp"

namespace {

using namespace veltrisca::tools;
using nlohmann::json;

struct PermissionSet {
  std::vector<std::string> allows, denies;
};

std::map<std::string, PermissionSet> load_catalogue(const json& catalogue) {
  std::map<std::string, PermissionSet> sets;
  for (const auto& [module, declared] : catalogue.items()) {
    const auto command = [&](const json& op) { return module + "." + op.get<std::string>(); };
    std::set<std::string> known;
    for (const auto& op : declared.at("commands")) {
      known.insert(command(op));
      sets[module + ":allow-" + op.get<std::string>()].allows.push_back(command(op));
      sets[module + ":deny-" + op.get<std::string>()].denies.push_back(command(op));
    }
    auto& defaults = sets[module + ":default"];
    for (const auto& op : declared.at("default")) {
      if (!known.contains(command(op)))
        throw std::runtime_error(module + ":default names unknown operation " + command(op));
      defaults.allows.push_back(command(op));
    }
  }
  return sets;
}

std::string string_list(const std::string& name, const json& items, const char* field = nullptr) {
  std::string out = "const std::string_view " + name + "[] = {";
  for (const auto& item : items)
    out += cpp_literal(field ? item.at(field).get<std::string>() : item.get<std::string>()) + ", ";
  if (items.empty()) out += "\"\"";  // C++ has no empty arrays; the span below is sized
  return out + "};\n";
}

std::string span_of(const std::string& name, std::size_t size) {
  return "std::span<const std::string_view>(" + name + ", " + std::to_string(size) + ")";
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc < 4) {
    std::cerr << "usage: gen_permissions OUT.cpp CATALOGUE_JSON GRANT_JSON...\n";
    return 2;
  }
  const auto catalogue = load_catalogue(json::parse(read_file(argv[2])));
  std::string lists, allowed, denied, scope_lists, scopes;
  std::set<std::string> scoped_modules;
  int grant_index = 0;
  for (int i = 3; i < argc; ++i, ++grant_index) {
    const json grant = json::parse(read_file(argv[i]));
    const std::string g = "grant_" + std::to_string(grant_index);
    const json windows = grant.value("windows", json::array());
    const json webviews = grant.value("webviews", json::array());
    lists += string_list(g + "_windows", windows) + string_list(g + "_webviews", webviews);
    const json& origin = grant.at("origin");
    const bool local = origin.is_string() && origin.get<std::string>() == "local";
    const json remote = local ? json::array() : origin.at("remote");
    lists += string_list(g + "_remote", remote);
    const std::string fields =
        span_of(g + "_windows", windows.size()) + ", " + span_of(g + "_webviews", webviews.size()) +
        (local ? ", shell::OriginKind::local, " : ", shell::OriginKind::remote, ") +
        span_of(g + "_remote", remote.size()) + "},\n";

    std::set<std::string> seen_allow, seen_deny;
    for (const auto& name : grant.at("permissions")) {
      const auto it = catalogue.find(name.get<std::string>());
      if (it == catalogue.end())
        throw std::runtime_error(std::string(argv[i]) + ": unknown permission " + name.get<std::string>());
      for (const auto& c : it->second.allows)
        if (seen_allow.insert(c).second) allowed += "    {" + cpp_literal(c) + ", " + fields;
      for (const auto& c : it->second.denies)
        if (seen_deny.insert(c).second) denied += "    {" + cpp_literal(c) + ", " + fields;
    }
    const json grant_scopes = grant.value("scopes", json::object());
    for (const auto& [module, scope] : grant_scopes.items()) {
      if (!scoped_modules.insert(module).second)
        throw std::runtime_error("two grant files give a scope for " + module);
      const std::string s = "scope_" + module;
      const auto entries = [&](const json& list, const std::string& name) {
        std::string out = "const shell::ScopeEntry " + name + "[] = {";
        for (const auto& e : list) out += "{" + cpp_literal(e.at("url").get<std::string>()) + "}, ";
        if (list.empty()) out += "{\"\"}";
        return out + "};\n";
      };
      const json allow = scope.value("allow", json::array());
      const json deny = scope.value("deny", json::array());
      scope_lists += entries(allow, s + "_allow") + entries(deny, s + "_deny");
      scopes += "    {" + cpp_literal(module) + ", std::span<const shell::ScopeEntry>(" + s +
                "_allow, " + std::to_string(allow.size()) + "), std::span<const shell::ScopeEntry>(" +
                s + "_deny, " + std::to_string(deny.size()) + ")},\n";
    }
  }

  const auto table_of = [](const std::string& type, const std::string& name, const std::string& rows) {
    if (rows.empty()) return "const std::span<const " + type + "> " + name + ";\n";
    return "const " + type + " " + name + "_rows[] = {\n" + rows + "};\nconst std::span<const " +
           type + "> " + name + "(" + name + "_rows);\n";
  };
  write_if_changed(argv[1],
                   "// Generated by tools/gen_permissions from the grant files. Do not edit.\n"
                   "#include \"config/generated.hpp\"\n\n"
                   "namespace veltrisca::generated {\nnamespace {\n" +
                       lists + scope_lists +
                       table_of("shell::GrantEntry", "allowed", allowed) +
                       table_of("shell::GrantEntry", "denied", denied) +
                       table_of("shell::ModuleScope", "scopes", scopes) +
                       "}  // namespace\n\n"
                       "const shell::PermissionTable permission_table{allowed, denied, scopes};\n"
                       "\n"
                       "}  // namespace veltrisca::generated\n");
  return 0;
} catch (const std::exception& e) {
  std::cerr << "gen_permissions: " << e.what() << "\n";
  return 1;
}
