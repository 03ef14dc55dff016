#pragma once
// The scripts the shell puts into pages (their sources are in js/), and where each goes. A
// backend injects exactly this list, before the page's own scripts.
#include <string>
#include <vector>

namespace veltrisca::shell {

namespace detail {
struct AppState;
}

enum class ScriptWorld {
  page,     // the page's own world, in every frame
  bridge,   // the privileged world: our embedded page's top frame only; it alone reaches native
  refusal,  // a world in every frame that answers each call of other pages with a refusal
};

struct PageScript {
  std::string source;
  ScriptWorld world;
};

std::vector<PageScript> page_scripts(const detail::AppState& app);

}  // namespace veltrisca::shell
