#pragma once
// What the user is told when a download the user agreed to stops before its end, the same on
// every backend: the backend names why, in these terms, and shows the notice it gets.
#include <optional>
#include <string>
#include <string_view>

namespace veltrisca::shell {

enum class DownloadStop {
  cancelled,    // by the user (the save dialog, the engine's own cancel) or by our refusal
  network,      // the connection failed or the server's answer ended early
  destination,  // the file could not be written where the user said
  server,       // the server refused the file or has none
  other,
};

struct DownloadFailureNotice {
  std::string title;  // "Descarcarea a esuat"
  std::string text;   // why, for the user
};

// Nothing for a cancelled download: the user already knows, or never asked for it.
std::optional<DownloadFailureNotice> download_failure_notice(DownloadStop why);

}  // namespace veltrisca::shell
