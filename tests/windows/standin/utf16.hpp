#pragma once
// UTF-8 and UTF-16 text for the stand-in runtime and the stand-in python.exe, which share no
// other code.
#include <string>
#include <string_view>

namespace standin {

std::string narrow(std::wstring_view text);
std::wstring wide(std::string_view text);

}  // namespace standin
