// The test's commands: cmd-1.json, cmd-2.json, ... in the channel folder, each one command or a
// list of them, taken in order from the message loop. Each plays what a page, the user or the
// browser would make the runtime do.
#include <filesystem>
#include <fstream>
#include <map>

#include "webview.hpp"

namespace standin {
namespace {

long long next_command = 1;

Controller* controller_of(const Json& command) {
  auto& all = controllers();
  if (all.empty()) return nullptr;
  const int number = command.value("view", static_cast<int>(all.size()));
  if (number < 1 || number > static_cast<int>(all.size())) return nullptr;
  return all[static_cast<std::size_t>(number - 1)].get();
}

COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_of(const std::string& name) {
  static const std::map<std::string, COREWEBVIEW2_WEB_RESOURCE_CONTEXT> names = {
      {"document", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT},
      {"script", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT},
      {"stylesheet", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET},
      {"image", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE},
      {"fetch", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH}};
  const auto found = names.find(name);
  return found == names.end() ? COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER : found->second;
}

COREWEBVIEW2_PERMISSION_KIND permission_of(const std::string& name) {
  if (name == "camera") return COREWEBVIEW2_PERMISSION_KIND_CAMERA;
  if (name == "microphone") return COREWEBVIEW2_PERMISSION_KIND_MICROPHONE;
  if (name == "geolocation") return COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION;
  if (name == "notifications") return COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS;
  return COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ;
}

COREWEBVIEW2_NAVIGATION_KIND navigation_kind_of(const std::string& name) {
  if (name == "reload") return COREWEBVIEW2_NAVIGATION_KIND_RELOAD;
  if (name == "back_or_forward") return COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD;
  return COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
}

BOOL CALLBACK find_dialog(HWND window, LPARAM found) {
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  wchar_t kind[64] = {};
  ::GetClassNameW(window, kind, 64);
  if (process != ::GetCurrentProcessId() || !::IsWindowVisible(window) ||
      std::wstring_view(kind) != L"#32770")
    return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

BOOL CALLBACK find_edit(HWND window, LPARAM found) {
  wchar_t kind[64] = {};
  ::GetClassNameW(window, kind, 64);
  if (std::wstring_view(kind) != L"Edit" || !::IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

// The user answering the dialog the launcher shows (a save dialog, a question): the process's
// visible dialog is found, its file name typed in when given, and a button pressed.
void answer_dialog(const Json& command) {
  HWND dialog = nullptr;
  ::EnumWindows(find_dialog, reinterpret_cast<LPARAM>(&dialog));
  if (dialog == nullptr) {
    log({{"dialog", nullptr}});
    return;
  }
  wchar_t title[512] = {};
  ::GetWindowTextW(dialog, title, 512);
  if (command.contains("file")) {
    HWND edit = nullptr;
    ::EnumChildWindows(dialog, find_edit, reinterpret_cast<LPARAM>(&edit));
    if (edit != nullptr)
      ::SendMessageW(edit, WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(wide(command["file"].get<std::string>()).c_str()));
  }
  static const std::map<std::string, int> buttons = {
      {"ok", IDOK}, {"cancel", IDCANCEL}, {"yes", IDYES}, {"no", IDNO}};
  const auto button = buttons.find(command.value("button", std::string("cancel")));
  // A message box's text is its static control 0xFFFF; other dialogs have none.
  wchar_t message[1024] = {};
  ::GetDlgItemTextW(dialog, 0xFFFF, message, 1024);
  log({{"dialog", narrow(title)}, {"text", narrow(message)}});
  ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button == buttons.end() ? IDCANCEL : button->second,
                                                BN_CLICKED), 0);
}

void run(const Json& command) {
  const std::string op = command.value("op", std::string());
  log({{"command", op}, {"args", command}});
  if (op == "dialog") {
    answer_dialog(command);
    return;
  }
  if (op == "ping") {
    // After every job queued before it: the test's point of order.
    post([tag = command.value("tag", std::string())] { log({{"pong", tag}}); });
    return;
  }
  Controller* controller = controller_of(command);
  if (controller == nullptr) {
    log({{"command_failed", op}, {"why", "no such web view"}});
    return;
  }
  WebView& view = *controller->view.get();
  const auto text = [&](const char* name) { return wide(command.value(name, std::string())); };
  if (op == "navigate") {
    // A navigation the page starts (a link, a script, a form).
    view.navigate(text("uri"), command.value("user", true),
                  navigation_kind_of(command.value("kind", std::string())),
                  command.value("hold", false));
  } else if (op == "commit") {
    view.commit_held();
  } else if (op == "frame_navigate") {
    view.navigate_frame(text("uri"));
  } else if (op == "request") {
    // "source_kind": "shared_worker" or "service_worker" plays a worker's request.
    const std::string from = command.value("source_kind", std::string("document"));
    view.request(text("uri"), context_of(command.value("context", std::string())),
                 from == "shared_worker"    ? COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER
                 : from == "service_worker" ? COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER
                                            : COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT);
  } else if (op == "message") {
    // The sender's address is the document's, as the browser knows it, unless the test plays
    // another sender (a document shown since, a frame has no event of its own here).
    view.page_message(command.contains("source") ? text("source") : view.source, text("text"));
  } else if (op == "new_window") {
    view.new_window(text("uri"));
  } else if (op == "download") {
    view.download(text("uri"), text("path"));
  } else if (op == "end_download") {
    // Reasons by their number in COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON (0: it completed).
    view.end_download(static_cast<COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON>(command.value("reason", 0)));
  } else if (op == "permission") {
    view.permission(text("uri"), permission_of(command.value("kind", std::string())));
  } else if (op == "screen_capture") {
    // The page calls getDisplayMedia().
    view.screen_capture();
  } else if (op == "context_menu") {
    view.context_menu(command.value("items", Json::array()));
  } else if (op == "close_requested") {
    view.close_requested();
  } else if (op == "render_process_exited") {
    view.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  } else if (op == "render_process_unresponsive") {
    view.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
  } else if (op == "browser_process_exited") {
    // Every web view of the environment loses its browser and reports it
    // (COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED).
    const auto environment = view.environment.get();
    for (auto& each : controllers()) {
      if (each->view->environment.get() != environment || each->view->closed) continue;
      each->view->dead = true;
      each->view->process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
      // The web view is closed now: "The WebView automatically moves to the Closed state"
      // (COREWEBVIEW2_PROCESS_FAILED_KIND).
      each->view->release_handlers();
      each->keys.clear();
    }
  } else if (op == "release_scripts") {
    view.release_scripts();
  } else if (op == "key") {
    controller->key(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, command.value("key", 0u));
  } else if (op == "close_window") {
    // The user closes the window (its close box): WM_CLOSE to the web view's parent.
    ::PostMessageW(controller->parent, WM_CLOSE, 0, 0);
  } else {
    log({{"command_failed", op}, {"why", "unknown command"}});
  }
}

}  // namespace

void poll_commands() {
  for (;;) {
    const std::wstring name = channel_path(L"cmd-" + std::to_wstring(next_command) + L".json");
    std::ifstream file{std::filesystem::path(name)};
    if (!file) return;
    const Json command = Json::parse(file, nullptr, false);
    ++next_command;
    if (command.is_array()) {
      for (const auto& each : command) run(each);
    } else {
      run(command);
    }
  }
}

}  // namespace standin
