// Child processes on POSIX, started with posix_spawn.
//
// Boost.Process v2 (Boost 1.81) is not used: its launcher fork()s and runs library code in the
// child of this multi-threaded process, leaves the signal mask and an ignored SIGPIPE as they
// are, and its Linux descriptor sweep leaves open every descriptor between standard error and its
// own error pipe (the range loop compares an entry with itself), so a window-system connection or
// another child's pipe could leak into the child.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "shell/processes/child_process.hpp"
#include "shell/processes/child_process_events.hpp"
#include "shell/processes/child_process_relay.hpp"
#include "shell/system/system_message.hpp"

namespace veltrisca::shell {
namespace detail {

// Owns a file descriptor; named (not file-local) because ChildState, declared in the header, holds one.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

}  // namespace detail
namespace {

using detail::UniqueFd;

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// Both ends stay above 2 so that the child's dup2 onto 0, 1 and 2 cannot overwrite an end that
// is still to be duplicated (possible when the launcher runs with a standard stream closed).
std::expected<Pipe, int> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
  Pipe pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
  for (UniqueFd* end : {&pipe.read, &pipe.write}) {
    if (end->get() > 2) continue;
    const int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return std::unexpected(errno);
    *end = UniqueFd(moved);
  }
  return pipe;
}

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
  }
};

// Returns 0 or an error number. The child gets the pipe ends as 0, 1, 2 and nothing else, an
// empty signal mask and SIGPIPE's default action (the launcher's toolkit may ignore it).
int prepare(SpawnSetup& setup, int child_in, int child_out, int child_err,
            const std::filesystem::path& working_dir) {
  if (int e = ::posix_spawn_file_actions_adddup2(&setup.actions, child_in, 0)) return e;
  if (int e = ::posix_spawn_file_actions_adddup2(&setup.actions, child_out, 1)) return e;
  if (int e = ::posix_spawn_file_actions_adddup2(&setup.actions, child_err, 2)) return e;
  if (int e = ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3)) return e;
  if (!working_dir.empty()) {
    if (int e = ::posix_spawn_file_actions_addchdir_np(&setup.actions, working_dir.c_str())) {
      return e;
    }
  }
  sigset_t signals;
  ::sigemptyset(&signals);
  if (int e = ::posix_spawnattr_setsigmask(&setup.attributes, &signals)) return e;
  ::sigaddset(&signals, SIGPIPE);
  if (int e = ::posix_spawnattr_setsigdefault(&setup.attributes, &signals)) return e;
  return ::posix_spawnattr_setflags(&setup.attributes,
                                    POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

// Reads what is there, 0 at end of stream.
std::expected<std::size_t, std::string> read_some(int fd, char* data, std::size_t size) {
  for (;;) {
    const ssize_t count = ::read(fd, data, size);
    if (count >= 0) return static_cast<std::size_t>(count);
    const int error = errno;
    if (error != EINTR) return std::unexpected(os_error_text(error));
  }
}

// Reaps the child as soon as it ends; the record goes out after its output (detail::conclude).
ChildEvent exit_record(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    const int error = errno;
    if (error != EINTR) return ErrorEvent{os_error_text(error)};
  }
  if (WIFEXITED(status)) return Terminated{WEXITSTATUS(status), std::nullopt};
  return Terminated{std::nullopt, WTERMSIG(status)};
}

}  // namespace

namespace detail {
struct ChildState {
  pid_t pid = -1;
  UniqueFd stdin_write;
};
}  // namespace detail

int ChildHandle::pid() const { return state_ ? state_->pid : -1; }

std::expected<Spawned, std::string> spawn(const Command& command,
                                          boost::asio::any_io_executor executor) {
  const bool searched = command.program.find('/') == std::string::npos;
  std::string program = command.program;
  if (!searched && !program.starts_with('/')) {
    // Relative to the launcher's folder, as the path resolvers tested it, not to working_dir.
    std::error_code error;
    program = std::filesystem::absolute(program, error).native();
    if (error) return std::unexpected(os_error_text(error.value()));
  }
  // Checked here as well as by the chdir action so the failure names the folder's problem and
  // no process is started.
  const auto& working_dir = command.working_dir;
  if (!working_dir.empty()) {
    struct stat info;
    if (::stat(working_dir.c_str(), &info) != 0) return std::unexpected(os_error_text(errno));
    if (!S_ISDIR(info.st_mode)) return std::unexpected(os_error_text(ENOTDIR));
  }

  std::vector<char*> argv;
  argv.push_back(program.data());
  for (const auto& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  auto in = make_pipe();
  if (!in) return std::unexpected(os_error_text(in.error()));
  auto out = make_pipe();
  if (!out) return std::unexpected(os_error_text(out.error()));
  auto err = make_pipe();
  if (!err) return std::unexpected(os_error_text(err.error()));

  SpawnSetup setup;
  if (int error = prepare(setup, in->read.get(), out->write.get(), err->write.get(), working_dir)) {
    return std::unexpected(os_error_text(error));
  }

  auto [events, feed] = detail::make_event_stream(std::move(executor), 2);
  detail::StartGate<pid_t> gate;
  try {
    const auto reader = [](UniqueFd fd) {
      return [fd = std::move(fd)](char* data, std::size_t size) {
        return read_some(fd.get(), data, size);
      };
    };
    auto out_relay = std::make_shared<detail::OutputRelay>(StreamKind::out);
    auto err_relay = std::make_shared<detail::OutputRelay>(StreamKind::err);
    detail::start_reader(gate, feed, out_relay, reader(std::move(out->read)));
    detail::start_reader(gate, feed, err_relay, reader(std::move(err->read)));
    detail::start_waiter(gate, feed, {out_relay, err_relay},
                         [](pid_t pid) { return exit_record(pid); });
  } catch (const std::system_error& failure) {
    return std::unexpected(os_error_text(failure.code().value()));
  }

  pid_t pid = -1;
  const int error =
      searched ? ::posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes,
                                argv.data(), environ)
               : ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes,
                               argv.data(), environ);
  if (error != 0) {
    // ENOENT from the search means the name was not found, unless the folder vanished since the
    // check above and the chdir action failed instead.
    std::error_code ignored;
    if (searched && error == ENOENT &&
        (working_dir.empty() || std::filesystem::is_directory(working_dir, ignored))) {
      return std::unexpected(std::string("program not found"));
    }
    return std::unexpected(os_error_text(error));
  }
  gate.open(pid);
  // The child's ends of the pipes close here, when `in`, `out` and `err` go out of scope, so the
  // readers see end of stream once the child (and anything it passed them to) has closed them.
  return Spawned{std::move(events),
                 ChildHandle(std::make_shared<detail::ChildState>(
                     detail::ChildState{pid, std::move(in->write)}))};
}

}  // namespace veltrisca::shell
