#include "shell/system/stack_thread.hpp"

#include <windows.h>

#include "shell/system/system_message.hpp"

namespace veltrisca::shell {
namespace {

DWORD WINAPI run_job(void* job) {
  try {
    (*static_cast<std::move_only_function<void()>*>(job))();
  } catch (...) {  // nothing may leave the thread
  }
  return 0;
}

}  // namespace

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_size,
                                                          std::move_only_function<void()> job) {
  // The size is the thread's stack reserve; pages are committed as the stack grows.
  HANDLE thread = ::CreateThread(nullptr, stack_size, run_job, &job,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return std::unexpected(system_message(static_cast<int>(::GetLastError())));
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
  return {};
}

}  // namespace veltrisca::shell
