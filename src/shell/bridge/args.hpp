#pragma once
// A page call's arguments, read without exceptions. Every failure names the argument, so a page
// that sends the wrong thing learns which.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace veltrisca::shell {

template <typename T>
using Read = std::expected<T, std::string>;

class Args {
 public:
  // Anything but an object reads as an object without members.
  explicit Args(const nlohmann::json& value);
  Args();

  // Present and of type T (std::string, bool, double, int, std::int64_t, std::uint64_t,
  // nlohmann::json for any value, Args for an object).
  template <typename T>
  Read<T> get(std::string_view name) const;

  // Missing or null gives `fallback`; present but of another type is an error.
  template <typename T>
  Read<T> get_or(std::string_view name, T fallback) const;

  bool has(std::string_view name) const;  // present and not null
  const nlohmann::json& json() const { return *value_; }

 private:
  const nlohmann::json* find(std::string_view name) const;
  // Present and not null, else nullptr: the templates below then need no complete json type.
  const nlohmann::json* find_present(std::string_view name) const;
  const nlohmann::json* value_;
};

namespace detail {
bool read_as(const nlohmann::json& value, std::string& out);
bool read_as(const nlohmann::json& value, bool& out);
bool read_as(const nlohmann::json& value, double& out);
bool read_as(const nlohmann::json& value, int& out);
bool read_as(const nlohmann::json& value, std::int64_t& out);
bool read_as(const nlohmann::json& value, std::uint64_t& out);
bool read_as(const nlohmann::json& value, nlohmann::json& out);
bool read_as(const nlohmann::json& value, Args& out);
const char* kind_name(const std::string*);
const char* kind_name(const bool*);
const char* kind_name(const double*);
const char* kind_name(const int*);
const char* kind_name(const std::int64_t*);
const char* kind_name(const std::uint64_t*);
const char* kind_name(const nlohmann::json*);
const char* kind_name(const Args*);
}  // namespace detail

std::string invalid_argument_text(std::string_view name, const char* expected);
std::string missing_argument_text(std::string_view name);

template <typename T>
Read<T> Args::get(std::string_view name) const {
  const nlohmann::json* value = find_present(name);
  if (value == nullptr) return std::unexpected(missing_argument_text(name));
  T out{};
  if (!detail::read_as(*value, out))
    return std::unexpected(invalid_argument_text(name, detail::kind_name(static_cast<const T*>(nullptr))));
  return out;
}

template <typename T>
Read<T> Args::get_or(std::string_view name, T fallback) const {
  const nlohmann::json* value = find_present(name);
  if (value == nullptr) return fallback;
  T out{};
  if (!detail::read_as(*value, out))
    return std::unexpected(invalid_argument_text(name, detail::kind_name(static_cast<const T*>(nullptr))));
  return out;
}

}  // namespace veltrisca::shell
