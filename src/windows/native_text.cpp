#include "shell/system/native_text.hpp"

#include <windows.h>

#include <limits>
#include <vector>

namespace veltrisca {
namespace {

// `flags` 0: a lone surrogate becomes U+FFFD; WC_ERR_INVALID_CHARS: it makes the conversion fail.
std::optional<std::string> wide_to_utf8(std::wstring_view text, DWORD flags) {
  if (text.empty()) return std::string();
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
  const int length = static_cast<int>(text.size());
  const int size = ::WideCharToMultiByte(CP_UTF8, flags, text.data(), length, nullptr, 0, nullptr,
                                         nullptr);
  if (size <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, flags, text.data(), length, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

std::string native_to_utf8_lossy(const std::filesystem::path::string_type& text) {
  return wide_to_utf8(text, 0).value_or(std::string());
}

std::filesystem::path path_from_utf8(std::string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
  return std::filesystem::path(std::move(wide));
}

std::optional<std::string> environment_text(const char* name) {
  const std::filesystem::path wide_name = path_from_utf8(name);
  std::vector<wchar_t> value(256);
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                   static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();  // set, and empty
    }
    if (length < value.size()) return wide_to_utf8({value.data(), length}, WC_ERR_INVALID_CHARS);
    value.resize(length);  // too small: `length` counts the terminating NUL
  }
}

}  // namespace veltrisca
