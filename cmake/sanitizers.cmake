# Sanitizer builds, chosen by a preset through VELTRISCA_SANITIZE. The flags reach every target,
# the build-time generators included.
set(VELTRISCA_SANITIZE "" CACHE STRING
    "address (with undefined behaviour), thread, or fuzzer (libFuzzer coverage, clang only)")
set_property(CACHE VELTRISCA_SANITIZE PROPERTY STRINGS "" address thread fuzzer)

if(VELTRISCA_SANITIZE STREQUAL "")
  return()
elseif(VELTRISCA_SANITIZE STREQUAL "address")
  # Undefined-behaviour checks except vptr: WebKit is built without RTTI, and JavaScriptCore
  # releases its shared_ptr control blocks through our instrumented copy of libstdc++'s inline
  # code, whose type check then sees a vtable without type information. Reports of that check
  # cannot be suppressed, and our code has no class hierarchy for it to guard.
  set(sanitize -fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
elseif(VELTRISCA_SANITIZE STREQUAL "thread")
  set(sanitize -fsanitize=thread)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC warns at each use of std::atomic_thread_fence (in Boost.Asio's channel), which
    # ThreadSanitizer does not model.
    add_compile_options(-Wno-tsan)
  endif()
elseif(VELTRISCA_SANITIZE STREQUAL "fuzzer")
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "libFuzzer needs clang (the fuzz preset uses clang++-19)")
  endif()
  # Coverage for libFuzzer everywhere; the fuzz targets alone link libFuzzer's main.
  set(sanitize -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
else()
  message(FATAL_ERROR "VELTRISCA_SANITIZE: unknown value '${VELTRISCA_SANITIZE}'")
endif()

# -O1 keeps instrumented runs fast enough for the end-to-end suite; frame pointers give whole
# stacks in reports.
add_compile_options(${sanitize} -O1 -fno-omit-frame-pointer)
add_link_options(${sanitize})
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Under instrumentation GCC 12 takes the disengaged optional in Boost.Asio's channel for
  # maybe-uninitialized memory.
  add_compile_options(-Wno-maybe-uninitialized)
endif()
