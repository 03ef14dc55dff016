// The child-process facility on POSIX: exit records, spawn failures, inheritance and signals.
// What every platform does is in child_process_test.cpp.
#include "shell/processes/child_process.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "child_programs.hpp"
#include "child_test_support.hpp"
#include "lib/output_lines.hpp"
#include "shell/processes/child_process_events.hpp"
#include "shell/processes/output_pieces.hpp"

namespace {

namespace fs = std::filesystem;
using namespace veltrisca::shell;
using namespace child_test;

const fs::path fixtures = VELTRISCA_FIXTURES;

std::string fixture(const char* name) { return (fixtures / name).native(); }

bool reaped(int pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == -1 && errno == ECHILD;
}

TEST(ChildProcess, PiecesArriveInOrderCutAfterLineFeedOrCarriageReturn) {
  TempDir acks;
  std::size_t taken_pieces = 0;
  const auto outcome = run({fixture("scripted_output.sh"), {acks.path().native()}, {}},
                           [&](const ChildEvent& event, std::size_t) {
                             if (!std::holds_alternative<OutputPiece>(event)) return;
                             std::ofstream(acks.path() / ("ack" + std::to_string(++taken_pieces)));
                           });
  const std::vector<Piece> expected = {
      {StreamKind::out, "one\r\n"}, {StreamKind::out, "two\n"},   {StreamKind::err, "err\n"},
      {StreamKind::out, "50%\r"},   {StreamKind::err, "100%\r"}, {StreamKind::out, "tail"},
  };
  EXPECT_EQ(pieces(outcome.events), expected);
  EXPECT_EQ(termination(outcome.events).code, 0);
}

TEST(ChildProcess, TerminationRecordCarriesExitCodeOrSignal) {
  struct Case {
    Command command;
    std::optional<std::int32_t> code;
    std::optional<std::int32_t> signal;
  };
  const Case cases[] = {
      {{fixture("exit_with.sh"), {"0"}, {}}, 0, std::nullopt},
      {{fixture("exit_with.sh"), {"1"}, {}}, 1, std::nullopt},
      {{fixture("exit_with.sh"), {"255"}, {}}, 255, std::nullopt},
      {{fixture("exit_with.sh"), {"256"}, {}}, 0, std::nullopt},  // only the low 8 bits survive
      {{fixture("exit_with.sh"), {"300"}, {}}, 44, std::nullopt},
      {{"bash", {"-c", "exit -1"}, {}}, 255, std::nullopt},  // a negative code arrives as 0..255
      {{"/bin/sh", {"-c", "kill -9 $$"}, {}}, std::nullopt, 9},
      {{"/bin/sh", {"-c", "kill -TERM $$"}, {}}, std::nullopt, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command.program + " " + c.command.args.back());
    const auto outcome = run(c.command);
    const auto record = termination(outcome.events);
    EXPECT_EQ(record.code, c.code);
    EXPECT_EQ(record.signal, c.signal);
    EXPECT_TRUE(reaped(outcome.pid)) << "the child is left as a zombie";
  }
}

TEST(ChildProcess, SpawnFailuresAreReportedAsText) {
  TempDir scratch;
  const auto marker = scratch.path() / "ran";
  struct Case {
    Command command;
    std::string text;
  };
  const Case cases[] = {
      {{"veltrisca-no-such-program", {}, {}}, "program not found"},
      {{"/nonexistent/veltrisca", {}, {}}, "No such file or directory (os error 2)"},
      {{fixture("not_executable.txt"), {}, {}}, "Permission denied (os error 13)"},
      {{fixtures.native(), {}, {}}, "Permission denied (os error 13)"},
      {{"/bin/sh", {"-c", "touch " + marker.native()}, scratch.path() / "missing"},
       "No such file or directory (os error 2)"},
      {{"/bin/sh", {"-c", "touch " + marker.native()}, fixtures / "exit_with.sh"},
       "Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command.program);
    boost::asio::io_context io;
    const auto spawned = spawn(c.command, io.get_executor());
    ASSERT_FALSE(spawned.has_value());
    EXPECT_EQ(spawned.error(), c.text);
  }
  EXPECT_FALSE(fs::exists(marker)) << "a child ran although its working folder was bad";
}

TEST(ChildProcess, ChildInheritsOnlyItsThreeStandardStreams) {
  const int leaky = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(leaky, 0);
  const int high = ::fcntl(leaky, F_DUPFD, 50);
  ASSERT_GE(high, 50);

  // ls holds the listed folder itself open as descriptor 3.
  const auto listing = run({"ls", {"/proc/self/fd"}, {}});
  std::set<std::string> fds;
  for (const auto& line : veltrisca::piece_to_lines(stdout_text(listing.events))) fds.insert(line);
  EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2", "3"}));

  const auto links =
      run({"readlink", {"/proc/self/fd/0", "/proc/self/fd/1", "/proc/self/fd/2"}, {}});
  const auto targets = veltrisca::piece_to_lines(stdout_text(links.events));
  ASSERT_EQ(targets.size(), 3u);
  for (const auto& target : targets) EXPECT_TRUE(target.starts_with("pipe:")) << target;

  ::close(high);
  ::close(leaky);
}

// The launcher's toolkit may ignore SIGPIPE and a thread may block signals; children must not
// inherit either.
TEST(ChildProcess, ChildStartsWithDefaultSignalHandling) {
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
  sigset_t term, old_mask;
  ::sigemptyset(&term);
  ::sigaddset(&term, SIGTERM);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &old_mask), 0);

  // With SIGPIPE ignored, yes would report a broken pipe on standard error instead of dying.
  const auto piped = run({"/bin/sh", {"-c", "yes | head -n 1"}, {}});
  const auto self_killed = run({"/bin/sh", {"-c", "kill -TERM $$; exit 7"}, {}});

  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ::sigaction(SIGPIPE, &previous, nullptr);

  EXPECT_EQ(pieces(piped.events), (std::vector<Piece>{{StreamKind::out, "y\n"}}));
  EXPECT_EQ(termination(piped.events).code, 0);
  EXPECT_EQ(termination(self_killed.events).signal, SIGTERM);
}

// Dropping the receiver mid-stream must neither stall the child nor its reaping.
TEST(ChildProcess, DroppedReceiverLetsChildRunToItsEnd) {
  int pid = -1;
  {
    boost::asio::io_context io;
    auto spawned = spawn({fixture("many_lines.sh"), {"60000"}, {}}, io.get_executor());
    ASSERT_TRUE(spawned.has_value()) << spawned.error();
    pid = spawned->child.pid();
    auto first = [](ChildEvents events) -> boost::asio::awaitable<std::optional<ChildEvent>> {
      auto event = co_await events.next();
      co_return event;
    };
    auto taken =
        boost::asio::co_spawn(io, first(std::move(spawned->events)), boost::asio::use_future);
    io.run();
    EXPECT_TRUE(taken.get().has_value());
  }
  const auto proc_entry = fs::path("/proc") / std::to_string(pid);
  for (int i = 0; i < 6000 && fs::exists(proc_entry); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(fs::exists(proc_entry)) << "the child was never reaped";
}

}  // namespace
