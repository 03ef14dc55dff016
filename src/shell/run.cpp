#include "shell/app.hpp"
#include "shell/app_state.hpp"
#include "shell/path_service.hpp"
#include "shell/platform.hpp"

namespace veltrisca::shell {

std::expected<void, std::string> run(Builder builder, AppContext context) {
  auto state = std::make_shared<detail::AppState>(std::move(context));
  state->facilities = builder.facilities();
  state->dispatch = builder.dispatch();
  state->resource_dir = resource_dir();
  state->home_dir = home_dir();
  return platform::run_app(state);
}

}  // namespace veltrisca::shell
