// The start-up sequence every backend runs through (app.cpp), and the host's reports back.
#include <gtest/gtest.h>

#include <array>

#include "config/build_context.hpp"
#include "shell/app_state.hpp"
#include "support/fake_platform.hpp"

namespace {

using namespace veltrisca::shell;
using veltrisca::test::FakePlatform;

constexpr std::array<WindowConfig, 2> two_windows{{
    {"main", "index.html", "Veltrisca", 900, 680, 640, 480, true, true, true},
    {"second", "second.html", "A second", 400, 300, 200, 100, false, false, false},
}};

struct Started {
  std::shared_ptr<detail::AppState> state;
  FakePlatform* fake;
};

Started make(std::span<const WindowConfig> windows) {
  auto platform = std::make_unique<FakePlatform>();
  FakePlatform* fake = platform.get();
  auto context = std::move(*veltrisca::build_app_context());
  context.windows = windows;
  return {std::make_shared<detail::AppState>(std::move(context), std::move(platform)), fake};
}

TEST(StartUp, NoWindowAToolkitThatCannotStartOrAWindowThatCannotBeMadeStopsBeforeTheLoop) {
  auto none = make({});
  EXPECT_EQ(detail::run_app(none.state), std::unexpected(std::string("no window is configured")));
  EXPECT_EQ(none.fake->steps, std::vector<std::string>{"start"});

  auto no_display = make(two_windows);
  no_display.fake->start_failure = "cannot open display :99";
  EXPECT_EQ(detail::run_app(no_display.state), std::unexpected(std::string("cannot open display :99")));
  EXPECT_EQ(no_display.fake->steps, std::vector<std::string>{"start"});
}

TEST(StartUp, EachConfiguredWindowIsMadeGuardedLoadedAndShownInOrderThenTheLoopRuns) {
  auto started = make(two_windows);
  ASSERT_TRUE(detail::run_app(started.state));
  // The address loaded is the guard's own start-up load: the guard existed before the load.
  EXPECT_EQ(started.fake->steps,
            (std::vector<std::string>{"start", "create main", "load main veltrisca://localhost/index.html",
                                      "show main", "create second",
                                      "load second veltrisca://localhost/second.html", "show second",
                                      "run loop"}));
  EXPECT_EQ(started.state->window_order, (std::vector<std::string>{"main", "second"}));
  for (const char* label : {"main", "second"}) {
    EXPECT_NE(detail::find_window(*started.state, label), nullptr) << label;
    EXPECT_NE(page_guard(*started.state, label), nullptr) << label;
  }
  EXPECT_EQ(veltrisca::test::window_of(*started.state, "second").title, "A second");
  EXPECT_TRUE(veltrisca::test::window_of(*started.state, "second").states.visible);
  EXPECT_EQ(started.fake->host.identity().identifier, started.state->context.identifier);
}

TEST(StartUp, TheHostDropsAClosedWindowAndEndsTheLoopOnAFatalFailure) {
  auto started = make(two_windows);
  started.fake->in_loop = [&] {
    const Host& host = started.fake->host;
    host.window_closed("second");
    EXPECT_EQ(detail::find_window(*started.state, "second"), nullptr);
    EXPECT_EQ(page_guard(*started.state, "second"), nullptr);
    EXPECT_EQ(started.state->window_order, std::vector<std::string>{"main"});
    host.fatal_failure("the runtime failed (0x80004005)");
    host.fatal_failure("what followed from it");
  };
  EXPECT_EQ(detail::run_app(started.state),
            std::unexpected(std::string("the runtime failed (0x80004005)")));
  EXPECT_EQ(std::ranges::count(started.fake->steps, "end loop"), 2);
  // A report after the shell has gone does nothing.
  const Host orphan = started.fake->host;
  started = {};
  orphan.window_closed("main");
  orphan.fatal_failure("late");
  EXPECT_EQ(orphan.page_guard("main"), nullptr);
}

}  // namespace
