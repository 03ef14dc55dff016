#pragma once
#include <string>

#include "shell/processes/child_process.hpp"

namespace veltrisca {

// "setup a esuat (cod Some(N))", or "(cod None)" when the installer has no exit code.
inline std::string setup_failure_text(const shell::Terminated& end) {
  const std::string code = end.code ? "Some(" + std::to_string(*end.code) + ")" : "None";
  return "setup a esuat (cod " + code + ")";
}

}  // namespace veltrisca
