#pragma once
#include <expected>
#include <string>

#include "shell/app_context.hpp"

namespace veltrisca {

// The whole application context, from the values fixed at build time.
std::expected<shell::AppContext, std::string> build_app_context();

}  // namespace veltrisca
