#include "shell/system/stack_thread.hpp"

#include <pthread.h>

#include "shell/system/system_message.hpp"

namespace veltrisca::shell {
namespace {

void* run_job(void* job) {
  try {
    (*static_cast<std::move_only_function<void()>*>(job))();
  } catch (...) {  // nothing may leave the thread
  }
  return nullptr;
}

}  // namespace

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_size,
                                                          std::move_only_function<void()> job) {
  pthread_attr_t attributes;
  if (const int error = ::pthread_attr_init(&attributes)) {
    return std::unexpected(system_message(error));
  }
  int error = ::pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread{};
  if (error == 0) error = ::pthread_create(&thread, &attributes, run_job, &job);
  ::pthread_attr_destroy(&attributes);
  if (error != 0) return std::unexpected(system_message(error));
  ::pthread_join(thread, nullptr);
  return {};
}

}  // namespace veltrisca::shell
