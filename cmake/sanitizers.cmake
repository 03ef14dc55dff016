# Sanitizer builds, chosen by a preset through VELTRISCA_SANITIZE. The flags reach every target,
# the build-time generators included.
set(VELTRISCA_SANITIZE "" CACHE STRING
    "address (with undefined behaviour; with clang also libFuzzer's coverage), or thread")
set_property(CACHE VELTRISCA_SANITIZE PROPERTY STRINGS "" address thread)
set(VELTRISCA_FUZZ OFF)

if(VELTRISCA_SANITIZE STREQUAL "")
  return()
elseif(VELTRISCA_SANITIZE STREQUAL "address")
  # Undefined-behaviour checks except vptr: WebKit is built without RTTI, and JavaScriptCore
  # releases its shared_ptr control blocks through our instrumented copy of libstdc++'s inline
  # code, whose type check then sees a vtable without type information. Reports of that check
  # cannot be suppressed, and our code has no class hierarchy for it to guard.
  set(sanitize -fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # libFuzzer's coverage in every library as well, so that the fuzz targets (which alone link
    # libFuzzer's main) build in this same tree instead of a second instrumented build.
    list(APPEND sanitize -fsanitize=fuzzer-no-link)
    set(VELTRISCA_FUZZ ON)
  endif()
elseif(VELTRISCA_SANITIZE STREQUAL "thread")
  set(sanitize -fsanitize=thread)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC warns at each use of std::atomic_thread_fence (in Boost.Asio's channel), which
    # ThreadSanitizer does not model.
    add_compile_options(-Wno-tsan)
  endif()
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
