#pragma once
// What the launcher registers with the shell: its facilities and the dispatch of its own
// commands.
#include <functional>
#include <variant>

namespace veltrisca::shell {

class Call;

// Taken: the call will be answered by whoever took it. Not taken: the shell answers
// "Command X not found".
using Dispatch = std::function<bool(Call)>;

struct ChildProcessFacility {};
struct UrlOpener {
  bool open_links = false;  // open outbound link clicks with the system's handler
};
using Facility = std::variant<ChildProcessFacility, UrlOpener>;

}  // namespace veltrisca::shell
