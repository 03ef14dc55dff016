// The benchmark's log mode (config.json "quiet_scripts": a list of texts to count). A flood's
// scripts are a megabyte each: logged whole, their conversion and escaping would be measured as
// the launcher's own work, since the stand-in runs inside its process. In this mode a script is
// logged as its size, its start and how often each given text occurs in it, and every entry
// carries the wall-clock time it was made ("t", seconds since 1970), to set against the marks
// of other processes.
#include "standin_log.hpp"

namespace standin {

bool quiet_scripts() {
  const auto found = config().find("quiet_scripts");
  return found != config().end() && found->is_array();
}

Json script_summary(std::wstring_view script) {
  Json counts = Json::object();
  for (const auto& needle : config()["quiet_scripts"]) {
    if (!needle.is_string()) continue;
    const std::wstring text = wide(needle.get<std::string>());
    long long count = 0;
    for (auto at = script.find(text); !text.empty() && at != std::wstring_view::npos;
         at = script.find(text, at + text.size()))
      ++count;
    counts[needle.get<std::string>()] = count;
  }
  return {{"script_chars", script.size()}, {"script_head", narrow(script.substr(0, 64))},
          {"counts", counts}};
}

double wall_clock_seconds() {
  FILETIME now{};
  ::GetSystemTimePreciseAsFileTime(&now);
  const auto ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<double>(ticks - 116444736000000000ULL) / 1e7;  // 100 ns since 1601
}

}  // namespace standin
