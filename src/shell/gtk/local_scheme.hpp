#pragma once
#include <webkit2/webkit2.h>

#include "shell/assets/assets.hpp"

namespace veltrisca::shell::gtk {
// Serves the embedded asset table at the local origin.
void register_local_scheme(WebKitWebContext* context, const AssetTable& table);
}  // namespace veltrisca::shell::gtk
