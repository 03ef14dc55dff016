#pragma once
// The operating system's description of an error number, as UTF-8 text.
#include <string>

namespace veltrisca::shell {

// The system's message for `error` (errno on POSIX, a Windows error code on Windows), in the
// user's language, converted from the locale's character set; what cannot be converted shows
// as U+FFFD.
std::string system_message(int error);

// "<message> (os error N)": how the facilities report a failure the system gives a number to.
inline std::string os_error_text(int error) {
  return system_message(error) + " (os error " + std::to_string(error) + ")";
}

}  // namespace veltrisca::shell
