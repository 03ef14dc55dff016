// The system's handlers: ShellExecuteExW for an address, Explorer with the item selected. Both
// may block (an association may start a program, a network folder may be slow), so they run on
// a thread of their own in its own apartment, and `done` comes back through post().
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <thread>

#include "shell/seam/guard.hpp"
#include "shell/system/system_message.hpp"
#include "shell/webview2/backend.hpp"

namespace veltrisca::shell::webview2 {
namespace {

std::expected<void, std::string> shell_open(const std::wstring& target) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // No system dialog ("how do you want to open this?"): the failure is reported to the page.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = target.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (::ShellExecuteExW(&info)) return {};
  return std::unexpected(os_error_text(static_cast<int>(::GetLastError())));
}

struct FreeItemList {
  void operator()(PIDLIST_ABSOLUTE list) const { ::CoTaskMemFree(list); }
};

std::expected<void, std::string> select_in_explorer(const std::wstring& path) {
  PIDLIST_ABSOLUTE raw = nullptr;
  HRESULT result = ::SHParseDisplayName(path.c_str(), nullptr, &raw, 0, nullptr);
  const std::unique_ptr<std::remove_pointer_t<PIDLIST_ABSOLUTE>, FreeItemList> item(raw);
  if (FAILED(result)) return std::unexpected(hresult_text(result));
  result = ::SHOpenFolderAndSelectItems(item.get(), 0, nullptr, 0);
  if (FAILED(result)) return std::unexpected(hresult_text(result));
  return {};
}

// Runs `work` on a new thread with COM as the shell wants it, and hands its result to `done`
// on the UI thread. The thread is never waited for (a handler may block for long), so it may
// outlive the backend: it holds the backend's post target, not the backend.
template <typename Work>
void off_the_ui_thread(WebView2Platform& backend, Work work, OpenDone done) {
  std::thread([target = backend.post_target(), work = std::move(work),
               done = std::move(done)]() mutable {
    guarded("the system's handler", [&] {
      const Apartment apartment;
      auto result = work();
      target->post([done = std::move(done), result = std::move(result)]() mutable {
        done(std::move(result));
      });
    });
  }).detach();
}

}  // namespace

std::wstring shell_address(std::string_view uri) {
  // A handler's command line takes the address in place of "%1", often in quotes of its own:
  // a quote or a space in it would end the argument there and start another. A valid address
  // has neither, nor controls; percent-encoded they mean the same to any browser.
  std::string encoded;
  for (const char c : uri) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f || c == '"') {
      constexpr char digits[] = "0123456789ABCDEF";
      encoded += '%';
      encoded += digits[byte >> 4];
      encoded += digits[byte & 0xf];
    } else {
      encoded += c;
    }
  }
  return wide(encoded);
}

void WebView2Platform::open_with_system(const std::string& uri, OpenDone done) {
  off_the_ui_thread(
      *this, [target = shell_address(uri)] { return shell_open(target); }, std::move(done));
}

void WebView2Platform::reveal_item(const std::filesystem::path& path,
                                   const std::filesystem::path& folder, OpenDone done) {
  off_the_ui_thread(
      *this,
      [item = path.native(), folder = folder.native()] {
        // Explorer unable to select it (no shell view, a path it cannot parse): the folder.
        auto shown = select_in_explorer(item);
        return shown ? shown : shell_open(folder);
      },
      std::move(done));
}

}  // namespace veltrisca::shell::webview2
