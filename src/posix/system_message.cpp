#include "shell/system/system_message.hpp"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>

#include "shell/system/utf8.hpp"

namespace veltrisca::shell {
namespace {

// The message comes in the character set of the current locale (GTK sets the locale from the
// environment, e.g. ro_RO.ISO-8859-2); the page needs UTF-8. Nothing when iconv cannot convert
// all of it.
std::optional<std::string> to_utf8(std::string_view text, const char* charset) {
  const iconv_t converter = ::iconv_open("UTF-8", charset);
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(text.size() * 4 + 16, '\0');
  char* in_at = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char* out_at = out.data();
  std::size_t out_left = out.size();
  const std::size_t converted = ::iconv(converter, &in_at, &in_left, &out_at, &out_left);
  ::iconv_close(converter);
  if (converted == static_cast<std::size_t>(-1) || in_left != 0) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace

std::string system_message(int error) {
  const std::string message = std::system_category().message(error);
  const char* charset = ::nl_langinfo(CODESET);
  if (charset != nullptr && *charset != '\0' && std::strcmp(charset, "UTF-8") != 0) {
    if (auto converted = to_utf8(message, charset)) return std::move(*converted);
  }
  return decode_utf8_lossy(message);
}

}  // namespace veltrisca::shell
