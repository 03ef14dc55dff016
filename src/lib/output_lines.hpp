#pragma once
// A child's output piece as the lines the page shows.
#include <string>
#include <string_view>
#include <vector>

namespace veltrisca {

// Decodes lossily and splits after each line feed. A line loses its line feed and a carriage
// return right before it; a last part without a line feed is kept as it is (a progress line
// keeps its lone carriage return). An empty piece gives no line.
std::vector<std::string> piece_to_lines(std::string_view piece);

}  // namespace veltrisca
