#pragma once
#include <webkit2/webkit2.h>

#include "shell/seam/host.hpp"

namespace veltrisca::shell::gtk {
// Serves the embedded asset table at the local origin.
void register_local_scheme(WebKitWebContext* context, const Host& host);
}  // namespace veltrisca::shell::gtk
