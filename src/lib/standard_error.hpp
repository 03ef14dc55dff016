#pragma once
// The fatal start-up report's way out. A GUI program on Windows may have no standard error at
// all, so writing it is a platform matter (posix/ and windows/standard_error.cpp).
#include <string_view>

namespace veltrisca {

// Writes `text` whole to standard error, best effort: there is nobody to tell if it fails.
void write_standard_error(std::string_view text);

}  // namespace veltrisca
