// What the child-process facility does on every platform, with the programs of
// child_programs.hpp (shell scripts on POSIX, the test helper on Windows). Each platform's own
// behaviour (exit records, spawn failures, inheritance, signals, consoles, program search) is in
// child_process_posix_test.cpp and child_process_windows_test.cpp.
#include "shell/processes/child_process.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "child_programs.hpp"
#include "child_test_support.hpp"
#include "shell/processes/child_process_events.hpp"
#include "shell/processes/output_pieces.hpp"

namespace {

namespace fs = std::filesystem;
using namespace veltrisca::shell;
using namespace child_test;

// A relative program path is taken from the launcher's folder, whatever the child's folder is.
TEST(ChildProcess, RelativeProgramPathAndWorkingFolder) {
  TempDir elsewhere("dosar-\xC8\x99");
  const auto outcome = run(prints_working_folder(elsewhere.path()));
  EXPECT_EQ(stdout_text(outcome.events), elsewhere.text() + "\n");
  EXPECT_EQ(termination(outcome.events).code, 0);
}

// The consumer is slower than the child: the child must be held back, never lose a byte.
TEST(ChildProcess, SlowReceiverGetsEveryByteInOrder) {
  constexpr int line_count = 60000;  // about 4 MB
  const auto outcome = run(prints_lines(line_count), [](const ChildEvent&, std::size_t index) {
    if (index % 2000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  std::string expected;
  char line[80];
  for (int i = 0; i < line_count; ++i) {
    std::snprintf(line, sizeof line, "%07d %060d\n", i, i);
    expected += line;
  }
  const auto text = stdout_text(outcome.events);
  EXPECT_EQ(text.size(), expected.size());
  EXPECT_TRUE(text == expected) << "output lost or reordered";
  EXPECT_EQ(pieces(outcome.events).size(), std::size_t{line_count});
  EXPECT_EQ(termination(outcome.events).code, 0);
}

// The grace after a child's exit counts the readers' wait on their pipes, not their wait for a
// receiver that is behind (a page slow to take the installer's last lines): what the child wrote
// before it ended is never cut off.
TEST(ChildProcess, TheGraceAfterExitDoesNotCountAReceiverThatIsBehind) {
  boost::asio::io_context io;
  auto [events, feed] = detail::make_event_stream(io.get_executor(), 1);
  std::jthread reader([feed = feed] {
    for (const char* text : {"a", "b", "c"}) {
      std::vector<ChildEvent> lot;
      lot.push_back(OutputPiece{StreamKind::out, text});
      feed->send(std::move(lot));  // the second waits until the receiver takes the first
    }
    feed->reader_done();
  });
  auto waited = std::async(std::launch::async, [feed = feed] {
    return feed->wait_for_readers(std::chrono::milliseconds(50));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the receiver is behind meanwhile
  std::string received;
  auto taken = boost::asio::co_spawn(io, [&]() -> boost::asio::awaitable<void> {
    for (int i = 0; i < 3; ++i) {
      const auto event = co_await events.next();
      if (event) received += std::get<OutputPiece>(*event).bytes;
    }
  }, boost::asio::use_future);
  io.run();
  taken.get();
  EXPECT_EQ(received, "abc");
  EXPECT_TRUE(waited.get()) << "the readers were cut off while the receiver was behind";
}

// What a child writes without line ends reaches the receiver in bounded pieces, every byte of it.
TEST(ChildProcess, OutputWithoutLineEndsArrivesInBoundedPieces) {
  constexpr std::size_t total = 64 * 1024 * 1024;
  std::size_t received = 0, count = 0, largest = 0;
  bool only_x = true;
  const auto outcome = run(prints_bytes(total), [&](const ChildEvent& event, std::size_t) {
    const auto* piece = std::get_if<OutputPiece>(&event);
    if (!piece) return;
    received += piece->bytes.size();
    largest = std::max(largest, piece->bytes.size());
    only_x = only_x && piece->bytes.find_first_not_of('x') == std::string::npos;
    ++count;
  });
  EXPECT_EQ(received, total);
  EXPECT_TRUE(only_x);
  EXPECT_LE(largest, max_piece_size);
  EXPECT_GE(count, total / max_piece_size);
  EXPECT_EQ(termination(outcome.events).code, 0);
}

// A process the child leaves behind holds the pipes open: the stream still ends once the child
// has exited and its output has been read for a while, with its last output before the record.
// The leftover process is not held at a full pipe by the launcher.
TEST(ChildProcess, StreamEndsAfterExitThoughAGrandchildHoldsThePipes) {
  for (const int code : {1, 0}) {
    SCOPED_TRACE(code);
    TempDir dir;
    const auto outcome = run(exits_leaving_writer(code, dir));
    int grandchild = -1;
    std::ifstream(dir.path() / "pid") >> grandchild;
    const bool still_there = process_running(grandchild);
    std::ofstream(dir.path() / "go");
    for (int i = 0; i < 1000 && !fs::exists(dir.path() / "done"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));

    EXPECT_TRUE(still_there) << "the stream waited for the grandchild";
    EXPECT_TRUE(fs::exists(dir.path() / "done")) << "the grandchild was held at a full pipe";
    EXPECT_EQ(pieces(outcome.events),
              (std::vector<Piece>{{StreamKind::out, "last line\n"}, {StreamKind::out, "partial"}}));
    EXPECT_EQ(termination(outcome.events).code, code);
  }
}

TEST(ChildProcess, ReleasingHandleClosesInputWithoutStoppingChild) {
  boost::asio::io_context io;
  auto spawned = spawn(reports_after_input(), io.get_executor());
  ASSERT_TRUE(spawned.has_value()) << spawned.error();
  { const auto released = std::move(spawned->child); }

  const auto events = receive_all(io, std::move(spawned->events));
  EXPECT_EQ(stdout_text(events), "input closed\n");
  const auto record = termination(events);
  EXPECT_EQ(record.code, 3);
  EXPECT_EQ(record.signal, std::nullopt);
}

}  // namespace
