// The wizard's calls made in process, as its page makes them: through the bridge, on a UI thread
// of the test's own, with a real installer. Covers the command, the child-process facility and
// its event stream, the event emitter and the page channel together, so that the ThreadSanitizer
// build (the tsan preset) sees every thread they use.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/build_context.hpp"
#include "lib/startup.hpp"
#include "shell/app_state.hpp"
#include "shell/bridge/bridge.hpp"
#include "shell/bridge/call.hpp"
#include "support/fake_platform.hpp"

namespace {

using namespace veltrisca::shell;
using veltrisca::test::Clock;
using veltrisca::test::FakePlatform;
using veltrisca::test::UiLoop;

// One delivery the page received: [handler, event, listener id, payload], or one text of a run
// [handler, event, listener id, texts joined by line feeds, 1].
struct Delivery {
  std::string webview;
  std::uint64_t handler;
  std::string event;
  nlohmann::json payload;
};

// The launcher as start-up assembles it, on the test's UI thread, with the wizard's page in the
// web view "main".
class Launcher {
 public:
  Launcher() : loop_(std::make_shared<UiLoop>()) {
    auto context = veltrisca::build_app_context();
    if (!context) throw std::runtime_error(context.error());
    auto platform = std::make_unique<FakePlatform>(loop_);
    platform_ = platform.get();
    state_ = std::make_shared<detail::AppState>(std::move(*context), std::move(platform));
    veltrisca::test::add_window(state_, "main");
    state_->facilities.emplace_back("shell", ChildProcessFacility{});
    state_->dispatch = veltrisca::dispatch;
    state_->live_windows.insert("main");
  }
  ~Launcher() {
    {
      std::lock_guard lock(state_->mutex);
      state_->shutting_down = true;
    }
    loop_->stop();
  }

  // Sends a call as the wizard's page does and waits for the reply text.
  nlohmann::json call(const std::string& command, const nlohmann::json& args = nullptr) {
    const nlohmann::json message = {{"id", ++last_id_}, {"cmd", command}, {"args", args}};
    auto reply = std::make_shared<std::promise<std::string>>();
    auto replied = reply->get_future();
    loop_->call([&] {
      handle_page_message(state_, wizard_page, message.dump(),
                          [this, reply](std::expected<std::string, std::string> text) {
                            scripts_before_reply_ = platform_->scripts.size();
                            reply->set_value(text ? *text : "refused: " + text.error());
                          });
    });
    return nlohmann::json::parse(replied.get());
  }

  // Waits until every event emitted so far has reached the page.
  void settle() {
    std::promise<void> delivered;
    auto settled = delivered.get_future();
    loop_->call([&] {
      while (detail::deliver_queued_emissions(state_)) continue;
      after_pending_deliveries(state_, "main", [&delivered] { delivered.set_value(); });
    });
    settled.get();
  }

  // Every delivery so far, in the order the page received them; with `before_reply`, only those
  // the page had received when the last call's reply came.
  std::vector<Delivery> deliveries(bool before_reply = false) {
    return loop_->call([this, before_reply] {
      std::vector<Delivery> out;
      constexpr std::string_view head = "window.__veltrisca_ipc&&window.__veltrisca_ipc.deliver(";
      const auto& scripts = platform_->scripts;
      const auto end = before_reply ? scripts_before_reply_ : scripts.size();
      for (std::size_t i = 0; i < end; ++i) {
        const auto& [webview, script] = scripts[i];
        EXPECT_TRUE(script.starts_with(head) && script.ends_with(')')) << script;
        const auto batch = nlohmann::json::parse(
            std::string_view(script).substr(head.size(), script.size() - head.size() - 1));
        for (const auto& d : batch) {
          const auto handler = d.at(0).get<std::uint64_t>();
          const auto event = d.at(1).get<std::string>();
          if (d.size() < 5) {
            out.push_back({webview, handler, event, d.at(3)});
            continue;
          }
          // A run: text payloads joined by line feeds, each delivered on its own.
          EXPECT_EQ(d.at(4), 1) << d;
          std::string_view texts = d.at(3).get_ref<const std::string&>();
          for (;;) {
            const auto end = texts.find('\n');
            out.push_back({webview, handler, event, std::string(texts.substr(0, end))});
            if (end == std::string_view::npos) break;
            texts.remove_prefix(end + 1);
          }
        }
      }
      return out;
    });
  }

  // Keeps the UI thread busy until the returned promise is set.
  std::promise<void> hold_ui_thread() {
    std::promise<void> release;
    loop_->post_after({}, [held = std::make_shared<std::shared_future<void>>(
                               release.get_future().share())] { held->wait(); });
    return release;
  }

  int idle_posts() const { return platform_->idle_posts; }

  void hang_page() {
    loop_->call([this] { platform_->hung = true; });
  }
  // The page comes back and answers what it held, in order.
  void revive_page() {
    loop_->call([this] {
      platform_->hung = false;
      for (auto& done : std::exchange(platform_->held_answers, {})) platform_->post(std::move(done));
    });
  }
  // Producers waiting for the page, and the bytes emitted that it has not taken yet.
  std::pair<std::size_t, std::size_t> backlog() {
    std::lock_guard lock(state_->mutex);
    return {state_->room_waiters.size(), state_->queued_bytes + state_->page_backlog_bytes};
  }
  std::size_t largest_script() {
    return loop_->call([this] {
      std::size_t largest = 0;
      for (const auto& [webview, script] : platform_->scripts)
        largest = std::max(largest, script.size());
      return largest;
    });
  }

  veltrisca::shell::AppHandle app() const { return AppHandle(state_); }

  const Caller wizard_page{"main", "main", OriginKind::local, "veltrisca://localhost/index.html"};

 private:
  std::shared_ptr<UiLoop> loop_;
  FakePlatform* platform_;
  std::shared_ptr<detail::AppState> state_;
  std::int64_t last_id_ = 0;
  std::size_t scripts_before_reply_ = 0;  // UI thread only
};

std::vector<std::string> payload_texts(const std::vector<Delivery>& deliveries,
                                       const std::string& event) {
  std::vector<std::string> texts;
  for (const auto& d : deliveries)
    if (d.event == event) texts.push_back(d.payload.get<std::string>());
  return texts;
}

// A scripts folder whose installer is a shell script, run by /bin/sh as the interpreter.
class Installer {
 public:
  explicit Installer(const std::string& script) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "veltrisca-setup-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    std::ofstream(folder_ / "wizard.py") << script;
    setenv("VELTRISCA_SCRIPTS", folder_.c_str(), 1);
    setenv("VELTRISCA_PYTHON", "/bin/sh", 1);
  }
  ~Installer() {
    unsetenv("VELTRISCA_SCRIPTS");
    unsetenv("VELTRISCA_PYTHON");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string folder() const { return folder_.string(); }

 private:
  std::filesystem::path folder_;
};

TEST(RunSetup, EveryLineReachesThePageBeforeTheOutcome) {
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> lines;
    nlohmann::json reply_value;
    bool ok;
    std::string python = "/bin/sh";
  };
  std::string many_script = "i=0; while [ $i -lt 3000 ]; do echo \"line $i\"; i=$((i+1)); done\n";
  std::vector<std::string> many_lines;
  for (int i = 0; i < 3000; ++i) many_lines.push_back("line " + std::to_string(i));
  // More text than one call to the page carries: the flood is cut into several calls.
  const std::string filler = " of a flood that takes more than one call to the page";
  std::string flood_script = "seq -f 'line %g" + filler + "' 0 29999\n";
  std::vector<std::string> flood_lines;
  for (int i = 0; i < 30000; ++i) flood_lines.push_back("line " + std::to_string(i) + filler);
  const Case cases[] = {
      {"lines of both streams, the last without a line end",
       "printf 'one\\ntwo\\r\\n'; printf 'err\\n' >&2; sleep 0.1; printf 'three'\n",
       {"one", "two", "err", "three"}, nullptr, true},
      {"a failing installer", "echo partial; exit 3\n", {"partial"},
       "setup a esuat (cod Some(3))", false},
      {"killed by a signal", "echo bye; kill -9 $$\n", {"bye"}, "setup a esuat (cod None)",
       false},
      {"three thousand lines", many_script, many_lines, nullptr, true},
      {"a flood of two megabytes", flood_script, flood_lines, nullptr, true},
      {"a missing interpreter", "", {},
       "nu pot porni wizard.py: No such file or directory (os error 2)", false,
       "/nonexistent/veltrisca-python"},
      {"a bare name not on the path", "", {}, "nu pot porni wizard.py: program not found", false,
       "veltrisca-no-such-python"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Installer installer(c.script);
    setenv("VELTRISCA_PYTHON", c.python.c_str(), 1);
    Launcher launcher;
    const auto listened = launcher.call("event.listen", {{"event", "setup-log"}, {"handler", 9}});
    ASSERT_EQ(listened.at("ok"), true) << listened;

    const auto reply = launcher.call("run_setup");
    EXPECT_EQ(reply.at("ok"), c.ok) << reply;
    EXPECT_EQ(reply.at("value"), c.reply_value);

    // Everything delivered before the reply, in order: the two announcements, then the output.
    std::vector<std::string> expected = {"[veltrisca] python: " + c.python,
                                         "[veltrisca] scripturi: " + installer.folder()};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    const auto deliveries = launcher.deliveries(/*before_reply=*/true);
    auto lines = payload_texts(deliveries, "setup-log");
    if (c.lines.size() == 4) {
      // Standard error has its own pipe: its line may come anywhere among the others.
      std::erase(lines, "err");
      std::erase(expected, "err");
      EXPECT_EQ(payload_texts(deliveries, "setup-log").size(), lines.size() + 1);
    }
    EXPECT_EQ(lines, expected);
    for (const auto& d : deliveries) {
      EXPECT_EQ(d.webview, "main");
      EXPECT_EQ(d.handler, 9u);
    }
  }
}

// A page that stops taking events (a hung web process) must not let the launcher's memory grow
// with the installer's output: run_setup stops reading, the installer waits on its pipe, and
// nothing is lost once the page answers again.
TEST(RunSetup, AHungPageHoldsTheInstallerAtItsPipeNotInTheLaunchersMemory) {
  constexpr int lines = 300000;  // about 15 MB, well over the bound and a pipe's buffer
  const Installer installer("seq -f 'line %g of more output than a hung page can hold' 0 " +
                            std::to_string(lines - 1) + "; touch done\n");
  Launcher launcher;
  ASSERT_EQ(launcher.call("event.listen", {{"event", "setup-log"}, {"handler", 9}}).at("ok"), true);
  launcher.hang_page();
  auto reply = std::async(std::launch::async, [&launcher] { return launcher.call("run_setup"); });
  // Whatever fails below, the page comes back, so the call ends and the test with it.
  const std::unique_ptr<Launcher, void (*)(Launcher*)> revive_at_exit(
      &launcher, [](Launcher* l) { l->revive_page(); });

  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (launcher.backlog().first == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto [waiting, bytes] = launcher.backlog();
  ASSERT_EQ(waiting, 1u) << "run_setup never waited for the page";
  EXPECT_LE(bytes, detail::max_backlog_bytes + 2 * max_delivery_bytes);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(installer.folder()) / "done"));

  launcher.revive_page();
  const auto answer = reply.get();
  EXPECT_EQ(answer.at("ok"), true) << answer;
  const auto texts = payload_texts(launcher.deliveries(), "setup-log");
  ASSERT_EQ(texts.size(), std::size_t{lines} + 2);
  EXPECT_EQ(texts.back(), "line " + std::to_string(lines - 1) +
                              " of more output than a hung page can hold");
}

TEST(Emitter, EventsFromManyThreadsArriveWholeAndInEachThreadsOrder) {
  Launcher launcher;
  ASSERT_EQ(launcher.call("event.listen", {{"event", "tick"}, {"handler", 4}}).at("ok"), true);
  constexpr int threads = 4, per_thread = 2000;
  {
    std::vector<std::jthread> emitters;
    for (int t = 0; t < threads; ++t) {
      emitters.emplace_back([&launcher, t] {
        const auto app = launcher.app();
        for (int i = 0; i < per_thread; ++i)
          EXPECT_TRUE(app.emit("tick", {{"thread", t}, {"n", i}}).has_value());
      });
    }
  }
  launcher.settle();

  std::vector<int> next(threads, 0);
  int delivered = 0;
  for (const auto& d : launcher.deliveries()) {
    ASSERT_EQ(d.event, "tick");
    const int t = d.payload.at("thread"), n = d.payload.at("n");
    EXPECT_EQ(n, next[t]++) << "thread " << t;
    ++delivered;
  }
  EXPECT_EQ(delivered, threads * per_thread);
}

// A backlog that built up while the UI thread was busy goes to the page one call's worth per
// job, each job giving way to the window (so none holds the UI thread for long), and still
// arrives whole and in order.
TEST(Emitter, ABacklogGoesToThePageASliceAJob) {
  Launcher launcher;
  ASSERT_EQ(launcher.call("event.listen", {{"event", "log"}, {"handler", 2}}).at("ok"), true);
  constexpr int lines = 40000;  // about 4 MiB
  const std::string filler(90, 'x');
  auto release = launcher.hold_ui_thread();
  const auto app = launcher.app();
  for (int i = 0; i < lines; ++i) ASSERT_TRUE(app.emit("log", std::to_string(i) + filler));
  release.set_value();

  std::vector<std::string> texts;
  for (int wait = 0; wait < 400 && texts.size() < lines; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    texts = payload_texts(launcher.deliveries(), "log");
  }
  ASSERT_EQ(texts.size(), std::size_t{lines});
  for (int i = 0; i < lines; ++i) ASSERT_EQ(texts[i], std::to_string(i) + filler) << i;
  EXPECT_GE(launcher.idle_posts(), 3);
  EXPECT_LE(launcher.largest_script(), max_delivery_bytes + 80 * 1024);
}

}  // namespace
