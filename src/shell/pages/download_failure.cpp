/*
 * Turns the reason a download stopped into the notice for the user, or into nothing when it was
 * cancelled. Either way one line goes to the test log, where a failure appears under a short name
 * rather than the user's Romanian sentence.
 */
#include "shell/pages/download_failure.hpp"

#include "shell/seam/test_log.hpp"

namespace veltrisca::shell {
namespace {

std::string_view reason_text(DownloadStop why) {
  switch (why) {
    case DownloadStop::network: return "Conexiunea s-a intrerupt inainte de sfarsitul fisierului.";
    case DownloadStop::destination: return "Fisierul nu a putut fi scris in locul ales.";
    case DownloadStop::server: return "Serverul nu a trimis fisierul.";
    // Leaves the switch for the general sentence below; the only caller returns before it gets
    // here with a cancelled download.
    case DownloadStop::cancelled:
    case DownloadStop::other: break;
  }
  return "Fisierul nu a fost descarcat.";
}

std::string_view stop_name(DownloadStop why) {
  switch (why) {
    case DownloadStop::network: return "network";
    case DownloadStop::destination: return "destination";
    case DownloadStop::server: return "server";
    case DownloadStop::cancelled:
    case DownloadStop::other: break;
  }
  return "other";
}

}  // namespace

std::optional<DownloadFailureNotice> download_failure_notice(DownloadStop why) {
  if (why == DownloadStop::cancelled) {
    test_log("download cancelled");
    return std::nullopt;
  }
  test_log("download failed", stop_name(why));
  return DownloadFailureNotice{"Descarcarea a esuat", std::string(reason_text(why))};
}

}  // namespace veltrisca::shell
