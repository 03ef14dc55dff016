// The loader's two exports, as the launcher finds them in WebView2Loader.dll beside it. The
// options are read during the call and logged; the environment comes in the completion, from
// the calling thread's message loop (CreateCoreWebView2EnvironmentWithOptions).
#include <objbase.h>

#include <cctype>
#include <string_view>

#include "webview.hpp"

namespace standin {
namespace {

// Goes up with each creation call that opens its channel, including calls that then fail, so the
// first attempt is 1.
int environments_made = 0;

// The LPARAM carries the address of the caller's int, which is sound because EnumWindows runs the
// callback before it returns. Hidden windows count too.
BOOL CALLBACK count_window(HWND window, LPARAM count) {
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  if (process == ::GetCurrentProcessId()) ++*reinterpret_cast<int*>(count);
  return TRUE;
}

// A thread without COM gives "none". The qualifier is ignored, so a thread that is only implicitly
// in the MTA also reads "MTA".
std::string apartment() {
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  if (FAILED(::CoGetApartmentType(&type, &qualifier))) return "none";
  switch (type) {
    case APTTYPE_STA:
    case APTTYPE_MAINSTA: return "STA";
    case APTTYPE_MTA: return "MTA";
    default: return "other";
  }
}

// Takes over a string the callee allocated: copies it, then frees it, so raw must not be used
// afterwards. Null becomes an empty string.
std::string taken(LPWSTR raw) {
  std::string text = raw ? narrow(raw) : std::string();
  ::CoTaskMemFree(raw);
  return text;
}

// Null options log as JSON null. A getter that fails leaves its key out, which differs from an
// empty value.
Json read_options(ICoreWebView2EnvironmentOptions* options) {
  if (options == nullptr) return nullptr;
  Json out;
  LPWSTR raw = nullptr;
  if (SUCCEEDED(options->get_TargetCompatibleBrowserVersion(&raw))) out["target_version"] = taken(raw);
  // taken has freed the string raw still points to; without the reset, a getter that succeeds
  // without writing would cause a second free.
  raw = nullptr;
  if (SUCCEEDED(options->get_AdditionalBrowserArguments(&raw))) out["arguments"] = taken(raw);
  raw = nullptr;
  if (SUCCEEDED(options->get_Language(&raw))) out["language"] = taken(raw);
  ICoreWebView2EnvironmentOptions4* schemes = nullptr;
  // Set before the query, so options without the schemes interface still log an empty list.
  out["schemes"] = Json::array();
  if (SUCCEEDED(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions4,
                                        reinterpret_cast<void**>(&schemes))) && schemes) {
    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** list = nullptr;
    if (SUCCEEDED(schemes->GetCustomSchemeRegistrations(&count, &list))) {
      for (UINT32 i = 0; i < count; ++i) {
        Json scheme;
        raw = nullptr;
        list[i]->get_SchemeName(&raw);
        scheme["name"] = taken(raw);
        BOOL secure = FALSE, authority = FALSE;
        list[i]->get_TreatAsSecure(&secure);
        list[i]->get_HasAuthorityComponent(&authority);
        scheme["secure"] = secure != FALSE;
        scheme["authority"] = authority != FALSE;
        UINT32 origins = 0;
        LPWSTR* names = nullptr;
        scheme["allowed_origins"] = Json::array();
        if (SUCCEEDED(list[i]->GetAllowedOrigins(&origins, &names))) {
          for (UINT32 j = 0; j < origins; ++j) scheme["allowed_origins"].push_back(taken(names[j]));
          ::CoTaskMemFree(names);
        }
        // The caller owns a reference to each registration as well as the array holding them.
        list[i]->Release();
        out["schemes"].push_back(scheme);
      }
      ::CoTaskMemFree(list);
    }
    schemes->Release();
  }
  return out;
}

// The loader's overrides as the process environment holds them when it reads them: every
// WEBVIEW2_ variable (the loader's names; CreateCoreWebView2EnvironmentWithOptions).
Json webview2_variables() {
  Json found = Json::object();
  wchar_t* const block = ::GetEnvironmentStringsW();
  if (block == nullptr) return found;
  // The block is a run of terminated strings closed by an empty one; "A=1" has size 3, so the step
  // is 4.
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wstring_view(entry).size() + 1) {
    const std::string text = narrow(entry);
    // Windows keeps entries such as "=C:=C:\dir"; searching from index 1 finds the second sign and
    // gives the name "=C:".
    const auto equals = text.find('=', 1);
    std::string name = text.substr(0, equals);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Only the first separator splits, so "WEBVIEW2_X=a=b" stores "a=b".
    if (name.starts_with("WEBVIEW2_") && equals != std::string::npos)
      found[name] = text.substr(equals + 1);
  }
  ::FreeEnvironmentStringsW(block);
  return found;
}

}  // namespace
}  // namespace standin

using namespace standin;

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
GetAvailableCoreWebView2BrowserVersionString(PCWSTR browser_folder, LPWSTR* version) {
  if (!open_channel()) return E_FAIL;
  log({{"call", "GetAvailableCoreWebView2BrowserVersionString"},
       {"browser_folder", browser_folder ? Json(narrow(browser_folder)) : Json(nullptr)},
       {"overrides", webview2_variables()},
       {"thread", ::GetCurrentThreadId()}});
  // Checked after logging, so a call with a null pointer still leaves its entry.
  if (version == nullptr) return E_POINTER;
  return give(runtime_version(), version);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  if (!open_channel()) return E_FAIL;
  int windows = 0;
  ::EnumWindows(count_window, reinterpret_cast<LPARAM>(&windows));
  const int attempt = ++environments_made;
  log({{"call", "CreateCoreWebView2EnvironmentWithOptions"},
       {"browser_folder", browser_folder ? Json(narrow(browser_folder)) : Json(nullptr)},
       {"user_data_folder", user_data_folder ? Json(narrow(user_data_folder)) : Json(nullptr)},
       {"options", read_options(options)},
       {"overrides", webview2_variables()},
       {"apartment", apartment()},
       {"thread", ::GetCurrentThreadId()},
       {"top_level_windows", windows},
       {"attempt", attempt}});
  if (done == nullptr) return E_POINTER;
  // With environment_fails_from at 2, attempt 1 succeeds and later ones fail, provided a failure
  // code is set. The default of 1 covers every attempt.
  const bool failing = attempt >= config().value("environment_fails_from", 1);
  // Read as long long because a code such as 0x80004005 is 2147500037, beyond a signed 32-bit int.
  // This failure is returned directly and the handler is never invoked.
  if (const long long now = config().value("environment_call_fails", 0LL); now != 0 && failing)
    return static_cast<HRESULT>(now);
  // The caller may drop its reference once this call returns, so the posted lambda holds its own.
  auto handler = Ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::retain(done);
  post([handler, attempt, failing] {
    const long long later = config().value("environment_fails", 0LL);
    if (later != 0 && failing) {
      log({{"completed", "CreateCoreWebView2EnvironmentWithOptions"},
           {"result", hex(static_cast<HRESULT>(later))}});
      handler->Invoke(static_cast<HRESULT>(later), nullptr);
      return;
    }
    // This reference ends with the lambda; a handler that keeps the environment must add its own.
    auto environment = make<Environment>(attempt);
    log({{"completed", "CreateCoreWebView2EnvironmentWithOptions"}, {"result", "0x00000000"},
         {"environment", attempt}});
    handler->Invoke(S_OK, environment.get());
  });
  return S_OK;
}
