// The contract tests on the GTK backend: the launcher's own configuration with its window
// "main", and the tests run from inside GTK's main loop once the window is up.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "config/build_context.hpp"
#include "contract/platform_contract.hpp"
#include "shell/app_state.hpp"

int main(int argc, char** argv) {
  using namespace veltrisca;
  testing::InitGoogleTest(&argc, argv);
  auto context = build_app_context();
  if (!context) return std::fprintf(stderr, "%s\n", context.error().c_str()), 1;
  auto state = std::make_shared<shell::detail::AppState>(std::move(*context), shell::make_platform());
  contract::harness = {state->platform.get(), [] { g_main_context_iteration(nullptr, FALSE); },
                       VELTRISCA_CONTRACT_PNG, true, state};
  state->platform->post([] {
    const int failed = RUN_ALL_TESTS();
    std::fflush(nullptr);
    std::_Exit(failed);
  });
  const auto ran = state->platform->run(state);
  std::fprintf(stderr, "the backend did not run: %s\n", ran ? "" : ran.error().c_str());
  return 1;
}
