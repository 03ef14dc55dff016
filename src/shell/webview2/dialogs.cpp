// The save dialog and the yes-or-no question (dialogs.hpp).
#include "shell/webview2/dialogs.hpp"

#include <commctrl.h>
#include <shobjidl.h>

#include <string>

#include "shell/webview2/backend.hpp"

namespace veltrisca::shell::webview2 {
namespace {

// "_Salveaza" → "Salveaza": Win32 dialogs take their own access keys.
std::wstring without_mnemonic(const std::string& label) {
  std::string plain;
  for (char c : label)
    if (c != '_') plain += c;
  return wide(plain);
}

}  // namespace

// The save dialog, on a job of its own (its modal loop never runs inside a runtime handler).
std::optional<std::filesystem::path> ask_for_file(HWND owner, const SaveQuestion& question) {
  Com<IFileSaveDialog> dialog;
  if (FAILED(::CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileSaveDialog, dialog.put_void())))
    return std::nullopt;
  dialog->SetTitle(wide(question.title).c_str());
  dialog->SetOkButtonLabel(without_mnemonic(question.accept_label).c_str());
  dialog->SetFileName(wide(question.file_name).c_str());
  Com<IShellItem> folder;
  if (!question.folder.empty() &&
      SUCCEEDED(::SHCreateItemFromParsingName(wide(question.folder).c_str(), nullptr,
                                              IID_IShellItem, folder.put_void())))
    dialog->SetFolder(folder.get());
  if (FAILED(dialog->Show(owner))) return std::nullopt;  // cancelled
  Com<IShellItem> chosen;
  if (FAILED(dialog->GetResult(chosen.put()))) return std::nullopt;
  wchar_t* raw = nullptr;
  if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &raw))) return std::nullopt;
  const TaskMemory<wchar_t> path(raw);
  return std::filesystem::path(path.get());
}

// The question's own button labels need a task dialog, which comctl32 has only in version 6 (the
// executable's manifest asks for it): looked up, with a Yes/No box where it is missing. Refusing
// is the default button, and Escape or closing the dialog refuses too.
bool ask_yes_or_no(HWND owner, const PermissionQuestion& question) {
  const std::wstring title = wide(question.title), text = wide(question.text);
  using TaskDialogFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  // From System32 only (never a planted copy); the manifest's activation context picks version 6.
  static const HMODULE controls =
      ::LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  const auto task_dialog = controls == nullptr
                               ? nullptr
                               : reinterpret_cast<TaskDialogFunction>(reinterpret_cast<void*>(
                                     ::GetProcAddress(controls, "TaskDialogIndirect")));
  if (task_dialog != nullptr) {
    const std::wstring refuse = wide(question.refuse_label), allow = wide(question.allow_label);
    const TASKDIALOG_BUTTON buttons[] = {{IDNO, refuse.c_str()}, {IDYES, allow.c_str()}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_INFORMATION_ICON;
    config.pszContent = text.c_str();
    config.cButtons = 2;
    config.pButtons = buttons;
    config.nDefaultButton = IDNO;
    int chosen = IDCANCEL;
    if (SUCCEEDED(task_dialog(&config, &chosen, nullptr, nullptr))) return chosen == IDYES;
  }
  return ::MessageBoxW(owner, text.c_str(), title.c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

}  // namespace veltrisca::shell::webview2
