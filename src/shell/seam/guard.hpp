#pragma once
// Where C code calls us (the toolkit's signal handlers, the UI loop's jobs, thread entry points)
// an exception must stop: one that reaches C ends the process. These run the body, report what
// escaped it on standard error, and return normally.
#include <exception>
#include <type_traits>
#include <utility>

namespace veltrisca::shell {

void report_escaped_exception(const char* where, const std::exception* error) noexcept;

template <typename Body>
void guarded(const char* where, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (const std::exception& error) {
    report_escaped_exception(where, &error);
  } catch (...) {
    report_escaped_exception(where, nullptr);
  }
}

// The same for callbacks that must return a value to C; `fallback` is returned on failure.
template <typename Result, typename Body>
Result guarded(const char* where, Result fallback, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& error) {
    report_escaped_exception(where, &error);
  } catch (...) {
    report_escaped_exception(where, nullptr);
  }
  return fallback;
}

}  // namespace veltrisca::shell
