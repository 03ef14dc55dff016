#include "shell/bridge/args.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace veltrisca::shell {
namespace {
const nlohmann::json no_members = nlohmann::json::object();
}

Args::Args() : value_(&no_members) {}

Args::Args(const nlohmann::json& value) : value_(value.is_object() ? &value : &no_members) {}

const nlohmann::json* Args::find(std::string_view name) const {
  const auto it = value_->find(name);
  return it == value_->end() ? nullptr : &*it;
}

const nlohmann::json* Args::find_present(std::string_view name) const {
  const auto* value = find(name);
  return value != nullptr && !value->is_null() ? value : nullptr;
}

bool Args::has(std::string_view name) const { return find_present(name) != nullptr; }

std::string invalid_argument_text(std::string_view name, const char* expected) {
  return "invalid argument " + std::string(name) + ": expected " + expected;
}

std::string missing_argument_text(std::string_view name) {
  return "missing argument " + std::string(name);
}

namespace detail {

bool read_as(const nlohmann::json& value, std::string& out) {
  if (!value.is_string()) return false;
  out = value.get_ref<const std::string&>();
  return true;
}
bool read_as(const nlohmann::json& value, bool& out) {
  if (!value.is_boolean()) return false;
  out = value.get<bool>();
  return true;
}
bool read_as(const nlohmann::json& value, double& out) {
  if (!value.is_number()) return false;
  out = value.get<double>();
  return std::isfinite(out);
}
bool read_as(const nlohmann::json& value, std::int64_t& out) {
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(v);
    return true;
  }
  if (value.is_number_integer()) {
    out = value.get<std::int64_t>();
    return true;
  }
  return false;
}
bool read_as(const nlohmann::json& value, int& out) {
  std::int64_t wide = 0;
  if (!read_as(value, wide) || wide < std::numeric_limits<int>::min() ||
      wide > std::numeric_limits<int>::max())
    return false;
  out = static_cast<int>(wide);
  return true;
}
bool read_as(const nlohmann::json& value, std::uint64_t& out) {
  if (!value.is_number_unsigned()) return false;
  out = value.get<std::uint64_t>();
  return true;
}
bool read_as(const nlohmann::json& value, nlohmann::json& out) {
  out = value;
  return true;
}
bool read_as(const nlohmann::json& value, Args& out) {
  if (!value.is_object()) return false;
  out = Args(value);
  return true;
}

const char* kind_name(const std::string*) { return "a string"; }
const char* kind_name(const bool*) { return "a boolean"; }
const char* kind_name(const double*) { return "a number"; }
const char* kind_name(const std::int64_t*) { return "an integer"; }
const char* kind_name(const int*) { return "an integer"; }
const char* kind_name(const std::uint64_t*) { return "a non-negative integer"; }
const char* kind_name(const nlohmann::json*) { return "a value"; }
const char* kind_name(const Args*) { return "an object"; }

}  // namespace detail
}  // namespace veltrisca::shell
