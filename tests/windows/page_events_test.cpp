// The web view's handlers driven with doubles of the event arguments the runtime passes them:
// what each sets on its arguments for the guard's verdicts. The verdicts themselves are tested
// in the portable suite. Runs in the Windows contract main (a real application state).
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "contract/platform_contract.hpp"
#include "contract/windows_start.hpp"
#include "shell/app_state.hpp"
#include "shell/pages/origin.hpp"
#include "shell/pages/page_guard.hpp"
#include "shell/webview2/backend.hpp"
#include "shell/webview2/page_events.hpp"

namespace veltrisca::contract {
namespace {

using namespace shell;
using namespace shell::webview2;

// What the runtime hands over: text the receiver frees with CoTaskMemFree.
HRESULT give_text(const std::wstring& text, LPWSTR* out) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
  std::copy(text.c_str(), text.c_str() + text.size() + 1, *out);
  return S_OK;
}

// IUnknown for doubles that live on the test's stack; they answer only for themselves.
template <typename Interface>
struct Double : Interface {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  ULONG references = 1;
};

struct FakeDeferral : Double<ICoreWebView2Deferral> {
  HRESULT STDMETHODCALLTYPE Complete() override { return ++completed, S_OK; }
  int completed = 0;
};

struct FakeNavigation : Double<ICoreWebView2NavigationStartingEventArgs> {
  explicit FakeNavigation(std::wstring to, bool by_user) : uri(std::move(to)), user(by_user) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return give_text(uri, out); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override { return *out = user, S_OK; }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* out) override { return *out = FALSE, S_OK; }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override { return *out = cancel, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override { return cancel = value, S_OK; }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override { return *out = 1, S_OK; }
  std::wstring uri;
  BOOL user;
  BOOL cancel = FALSE;
};

struct FakeNewWindow : Double<ICoreWebView2NewWindowRequestedEventArgs> {
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    return give_text(L"https://example.com/popup", out);
  }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override { return ++windows_given, S_OK; }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** out) override {
    return *out = nullptr, S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override { return handled = value, S_OK; }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override { return *out = handled, S_OK; }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override { return *out = TRUE, S_OK; }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures**) override {
    return E_NOTIMPL;
  }
  BOOL handled = FALSE;
  int windows_given = 0;
};

struct FakeMessage : Double<ICoreWebView2WebMessageReceivedEventArgs> {
  FakeMessage(std::wstring from, std::wstring message)
      : source(std::move(from)), text(std::move(message)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { return give_text(source, out); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* out) override {
    return give_text(L"\"" + text + L"\"", out);
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override {
    return give_text(text, out);
  }
  std::wstring source, text;
};

// A dropped file as the browser hands it over: an object answering for ICoreWebView2File.
struct FakeFile : Double<ICoreWebView2File> {
  explicit FakeFile(std::wstring at) : path(std::move(at)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!::IsEqualIID(iid, IID_ICoreWebView2File) && !::IsEqualIID(iid, IID_IUnknown))
      return *out = nullptr, E_NOINTERFACE;
    AddRef();
    return *out = static_cast<ICoreWebView2File*>(this), S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Path(LPWSTR* out) override { return give_text(path, out); }
  std::wstring path;
};

struct FakeObjects : Double<ICoreWebView2ObjectCollectionView> {
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* out) override {
    return *out = static_cast<UINT32>(objects.size()), S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, IUnknown** out) override {
    objects[index]->AddRef();
    return *out = objects[index], S_OK;
  }
  std::vector<IUnknown*> objects;
};

// A message with additional objects (what postMessageWithAdditionalObjects sends).
struct FakeDropMessage : Double<ICoreWebView2WebMessageReceivedEventArgs2> {
  FakeDropMessage(std::wstring message, FakeObjects* with) : text(std::move(message)), objects(with) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!::IsEqualIID(iid, IID_ICoreWebView2WebMessageReceivedEventArgs2) &&
        !::IsEqualIID(iid, IID_ICoreWebView2WebMessageReceivedEventArgs))
      return *out = nullptr, E_NOINTERFACE;
    AddRef();
    return *out = static_cast<ICoreWebView2WebMessageReceivedEventArgs2*>(this), S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override {
    return give_text(L"veltrisca://localhost/index.html", out);
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override {
    return give_text(text, out);
  }
  HRESULT STDMETHODCALLTYPE get_AdditionalObjects(ICoreWebView2ObjectCollectionView** out) override {
    if (objects == nullptr) return *out = nullptr, S_OK;
    objects->AddRef();
    return *out = objects, S_OK;
  }
  std::wstring text;
  FakeObjects* objects;
};

struct FakeDownload : Double<ICoreWebView2DownloadStartingEventArgs> {
  HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override { return *out = cancel, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override { return cancel = value, S_OK; }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* out) override {
    return give_text(L"C:\\users\\x\\Downloads\\raport.pdf", out);
  }
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR value) override {
    return path = value, S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override { return *out = handled, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override { return handled = value, S_OK; }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override {
    deferral.AddRef();
    return *out = &deferral, S_OK;
  }
  BOOL cancel = FALSE, handled = FALSE;
  std::wstring path;
  FakeDeferral deferral;
};

struct FakePermission : Double<ICoreWebView2PermissionRequestedEventArgs3> {
  explicit FakePermission(COREWEBVIEW2_PERMISSION_KIND asked) : kind(asked) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (!::IsEqualIID(id, IID_ICoreWebView2PermissionRequestedEventArgs3))
      return *out = nullptr, E_NOINTERFACE;
    AddRef();
    return *out = this, S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override { return *out = FALSE, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_SavesInProfile(BOOL* out) override { return *out = saved, S_OK; }
  HRESULT STDMETHODCALLTYPE put_SavesInProfile(BOOL value) override { return saved = value, S_OK; }
  BOOL saved = TRUE;  // the runtime's default
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    return give_text(L"https://example.com/", out);
  }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* out) override {
    return *out = kind, S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override { return *out = TRUE, S_OK; }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* out) override {
    return *out = state, S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE value) override {
    return state = value, S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override {
    deferral.AddRef();
    return *out = &deferral, S_OK;
  }
  COREWEBVIEW2_PERMISSION_KIND kind;
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  FakeDeferral deferral;
};

struct FakeExternalLaunch : Double<ICoreWebView2LaunchingExternalUriSchemeEventArgs> {
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return give_text(L"ms-settings:", out); }
  HRESULT STDMETHODCALLTYPE get_InitiatingOrigin(LPWSTR* out) override {
    return give_text(L"https://example.com", out);
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override { return *out = TRUE, S_OK; }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override { return *out = cancel, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override { return cancel = value, S_OK; }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
  BOOL cancel = FALSE;
};

// The controller as far as a window drives it: its bounds, position and focus, and closing.
struct FakeController : Double<ICoreWebView2Controller> {
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* out) override { return *out = TRUE, S_OK; }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* out) override { return *out = bounds, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override {
    return bounds = value, ++resized, S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* out) override { return *out = 1.0, S_OK; }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler*,
                                                  EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    return ++focused, S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler*,
                                                   EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler*,
                                         EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler*,
                                          EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(
      ICoreWebView2AcceleratorKeyPressedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* out) override { return *out = nullptr, S_OK; }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return ++moved, S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override { return ++closed, S_OK; }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    return *out = nullptr, E_NOTIMPL;
  }
  RECT bounds{};
  int resized = 0, moved = 0, focused = 0, closed = 0;
};

// A web view's guard in the running application, with a page of its own committed.
class PageEvents : public testing::Test {
 protected:
  void SetUp() override {
    app = windows_start.app.lock();
    ASSERT_TRUE(app);
    guard = &open_page_guard(app, "double");
  }
  void TearDown() override { app->guards.erase("double"); }
  void show(const std::string& uri) {
    guard->load_started();
    guard->committed(uri, shell::origin_of(uri));
  }

  std::shared_ptr<detail::AppState> app;
  PageGuard* guard = nullptr;
};

TEST_F(PageEvents, NavigationsTheGuardRefusesAreCancelled) {
  const std::string start = guard->start_up_load("index.html");
  FakeNavigation first(std::wstring(start.begin(), start.end()), false);
  ASSERT_EQ(navigation_starting(*guard, first, Clock::now()), S_OK);
  EXPECT_FALSE(first.cancel);  // our start-up load
  struct Case {
    const wchar_t* uri;
    bool cancelled;
  };
  // Addresses the browser would hand to another program: no page starts one, with or without
  // the runtime's question.
  for (const auto& c :
       {Case{L"veltrisca://localhost/index.html", true}, Case{L"file:///C:/windows/win.ini", true},
        Case{L"http://127.0.0.1:7860/", false}, Case{L"https://example.com/", false},
        Case{L"HTTPS://example.com/", false}, Case{L"data:text/html,x", false},
        Case{L"about:blank", false}, Case{L"mailto:a@example.org", true},
        Case{L"ms-settings:privacy", true}, Case{L"search-ms:query=x", true},
        Case{L"calculator:", true}, Case{L"no-scheme", true}}) {
    FakeNavigation later(c.uri, true);
    navigation_starting(*guard, later, Clock::now());
    EXPECT_EQ(later.cancel != FALSE, c.cancelled)
        << std::string(later.uri.begin(), later.uri.end());
  }
  FakeExternalLaunch launch;
  EXPECT_EQ(launching_external_uri_scheme(launch), S_OK);
  EXPECT_TRUE(launch.cancel);
}

TEST_F(PageEvents, NewWindowsAreHandledWithoutAWebViewAndCloseRequestsAreIgnored) {
  FakeNewWindow request;
  EXPECT_EQ(new_window_requested(*guard, request), S_OK);
  EXPECT_TRUE(request.handled);
  EXPECT_EQ(request.windows_given, 0);
  const HWND window = ::CreateWindowExW(0, L"STATIC", L"page", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                        nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  window_close_requested(*guard, window);
  EXPECT_TRUE(::IsWindow(window));
  ::DestroyWindow(window);
}

TEST_F(PageEvents, OnlyOurPageByTheBrowsersWordReachesNativeCode) {
  show("veltrisca://localhost/index.html");
  FakeMessage ours(L"veltrisca://localhost/index.html", L"{\"id\":1}");
  const auto accepted = web_message(*guard, ours);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->caller.origin, OriginKind::local);
  EXPECT_EQ(accepted->text, "{\"id\":1}");
  FakeMessage elsewhere(L"https://evil.example/", L"{\"id\":2}");
  EXPECT_FALSE(web_message(*guard, elsewhere));

  show("http://127.0.0.1:7860/");
  FakeMessage web_ui(L"http://127.0.0.1:7860/", L"{\"id\":3}");
  EXPECT_FALSE(web_message(*guard, web_ui));
  // A sender named as ours while another page is committed (a message racing a navigation).
  FakeMessage late(L"veltrisca://localhost/index.html", L"{\"id\":4}");
  EXPECT_FALSE(web_message(*guard, late));
  show("veltrisca://localhost/index.html");
  guard->load_started();  // between documents, not even ours
  EXPECT_FALSE(web_message(*guard, ours));
}

TEST(FileDrops, TheDroppedFilesPathsComeFromTheBrowsersObjects) {
  FakeFile report(L"C:\\users\\x\\Desktop\\raport 1.pdf");
  FakeFile notes(L"D:\\note.txt");
  FakeObjects files;
  files.objects = {&report, &notes};
  FakeDropMessage drop(L"{\"drop\":{\"x\":40,\"y\":25}}", &files);
  const auto dropped = file_drop("{\"drop\":{\"x\":40,\"y\":25}}", drop);
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->at, (Point{40, 25}));
  EXPECT_EQ(dropped->paths,
            (std::vector<std::string>{"C:\\users\\x\\Desktop\\raport 1.pdf", "D:\\note.txt"}));
  EXPECT_EQ(dropped->uris.front(), "file:///C:/users/x/Desktop/raport 1.pdf");
  // A call is not a drop, and a drop that carries no file reports nothing.
  EXPECT_FALSE(file_drop("{\"id\":1,\"cmd\":\"x\"}", drop));
  FakeObjects none;
  FakeDropMessage empty(L"{\"drop\":{\"x\":1,\"y\":2}}", &none);
  EXPECT_FALSE(file_drop("{\"drop\":{\"x\":1,\"y\":2}}", empty));
  FakeMessage plain(L"veltrisca://localhost/index.html", L"{\"drop\":{}}");
  EXPECT_FALSE(file_drop("{\"drop\":{}}", plain));  // no additional objects at all
}

// The page writes the drop's point: a number too large for a pixel is clamped, not cast.
TEST(FileDrops, APointOutsideTheIntRangeIsClamped) {
  FakeFile file(L"C:\\a.txt");
  FakeObjects files;
  files.objects = {&file};
  const struct {
    const char* text;
    Point at;
  } cases[] = {
      {"{\"drop\":{\"x\":1e300,\"y\":-1e300}}", {2147483647, -2147483647 - 1}},
      {"{\"drop\":{\"x\":2147483648.5,\"y\":-2147483649}}", {2147483647, -2147483647 - 1}},
      {"{\"drop\":{\"x\":12.7,\"y\":-3.9}}", {12, -3}},
  };
  for (const auto& c : cases) {
    FakeDropMessage drop(L"", &files);
    const auto dropped = file_drop(c.text, drop);
    ASSERT_TRUE(dropped) << c.text;
    EXPECT_EQ(dropped->at, c.at) << c.text;
  }
}

TEST_F(PageEvents, DownloadsWaitForTheSaveQuestionOneAtATime) {
  show("https://example.com/files");
  std::optional<SaveQuestion> asked;
  std::optional<SaveAnswer> answer;
  const AskWhereToSave ask = [&](SaveQuestion question, SaveAnswer reply) {
    asked.emplace(std::move(question));
    answer.emplace(std::move(reply));
  };
  FakeDownload download;
  ASSERT_EQ(download_starting(*guard, "https://example.com/files/raport.pdf", download, ask), S_OK);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->file_name, "raport.pdf");
  EXPECT_TRUE(download.handled);              // the runtime's own download UI stays hidden
  EXPECT_EQ(download.deferral.completed, 0);  // answered later, not inside the handler

  FakeDownload second;  // while the first question is open: refused without asking
  std::optional<SaveQuestion> second_asked;
  download_starting(
      *guard, "https://example.com/files/b.zip", second,
      [&](SaveQuestion question, SaveAnswer) { second_asked.emplace(std::move(question)); });
  EXPECT_FALSE(second_asked);
  EXPECT_TRUE(second.cancel);

  answer->answer(std::filesystem::path(L"C:\\users\\x\\Desktop\\raport.pdf"));
  EXPECT_EQ(download.deferral.completed, 1);
  EXPECT_FALSE(download.cancel);
  EXPECT_EQ(download.path, L"C:\\users\\x\\Desktop\\raport.pdf");
  asked.reset();  // the question closes with its dialog

  FakeDownload refused;
  download_starting(*guard, "https://example.com/files/c.zip", refused, ask);
  ASSERT_TRUE(asked);
  answer->answer(std::nullopt);
  EXPECT_EQ(refused.deferral.completed, 1);
  EXPECT_TRUE(refused.cancel);
  EXPECT_TRUE(refused.path.empty());
  asked.reset();

  FakeDownload unanswered;  // its job never ran: the question is dropped, and refused
  download_starting(*guard, "https://example.com/files/d.zip", unanswered, ask);
  ASSERT_TRUE(asked);
  EXPECT_EQ(unanswered.deferral.completed, 0);
  answer.reset();
  EXPECT_EQ(unanswered.deferral.completed, 1);
  EXPECT_TRUE(unanswered.cancel);
}

TEST_F(PageEvents, DevicesAreAskedForThroughTheDeferralAndTheRestIsDenied) {
  show("https://example.com/call");
  std::optional<DevicesAnswer> answer;
  std::string text;
  const AskForDevices ask = [&](PermissionQuestion question, DevicesAnswer reply) {
    text = question.text;
    answer.emplace(std::move(reply));
  };
  FakePermission camera(COREWEBVIEW2_PERMISSION_KIND_CAMERA);
  permission_requested(*guard, camera, ask);
  EXPECT_FALSE(camera.saved);  // asked again next time, never answered from the profile
  ASSERT_TRUE(answer);
  EXPECT_NE(text.find("https://example.com"), std::string::npos) << text;  // names the origin
  EXPECT_EQ(camera.deferral.completed, 0);
  answer->answer(true);
  EXPECT_EQ(camera.state, COREWEBVIEW2_PERMISSION_STATE_ALLOW);
  EXPECT_EQ(camera.deferral.completed, 1);

  answer.reset();
  FakePermission microphone(COREWEBVIEW2_PERMISSION_KIND_MICROPHONE);
  permission_requested(*guard, microphone, ask);
  ASSERT_TRUE(answer);
  answer.reset();  // dropped unanswered: denied, and the runtime told so
  EXPECT_EQ(microphone.state, COREWEBVIEW2_PERMISSION_STATE_DENY);
  EXPECT_EQ(microphone.deferral.completed, 1);

  answer.reset();
  FakePermission location(COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION);
  permission_requested(*guard, location, ask);
  EXPECT_FALSE(location.saved);
  EXPECT_FALSE(answer);
  EXPECT_EQ(location.state, COREWEBVIEW2_PERMISSION_STATE_DENY);
}

TEST(DownloadStops, TheRuntimesInterruptReasonsInThePortableTerms) {
  const struct {
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason;
    DownloadStop stop;
  } rows[] = {
      {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE, DownloadStop::cancelled},
      {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED, DownloadStop::cancelled},
      {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_SHUTDOWN, DownloadStop::cancelled},
      {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_PAUSED, DownloadStop::cancelled},
      {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_FAILED, DownloadStop::destination},
      {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NO_SPACE, DownloadStop::destination},
      {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_HASH_MISMATCH, DownloadStop::destination},
      {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED, DownloadStop::network},
      {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_INVALID_REQUEST, DownloadStop::network},
      {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_FAILED, DownloadStop::server},
      {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_CROSS_ORIGIN_REDIRECT, DownloadStop::server},
      {COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_DOWNLOAD_PROCESS_CRASHED, DownloadStop::other},
  };
  for (const auto& row : rows)
    EXPECT_EQ(download_stop(row.reason), row.stop) << static_cast<int>(row.reason);
}

TEST(WebViewBounds, TheWebViewFillsTheClientAreaAsTheWindowChanges) {
  auto& backend = *windows_start.backend;
  NativeWindow& native = *harness.find_window("main");
  FakeController controller;
  native.attach_web_view(std::make_unique<WebView>(
      Com<ICoreWebView2Controller>::retain(&controller), Com<ICoreWebView2>()));
  const auto client = [&] {
    RECT area{};
    ::GetClientRect(native.handle(), &area);
    return area;
  };
  const auto same = [](RECT a, RECT b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  const Size before = backend.window_geometry(native).inner_size;
  backend.set_window_size(native, {before.width + 40, before.height + 30});
  EXPECT_TRUE(same(controller.bounds, client()));
  EXPECT_EQ(controller.bounds.right, before.width + 40);
  // A menu bar takes its height from the client area, and gives it back when it goes.
  auto menu = backend.create_menu();
  auto item = backend.create_menu_item({}, {"Meniu"}, 21);
  backend.insert_menu_item(*menu, *item, 0);
  backend.set_menu_bar(native, *menu, nullptr);
  EXPECT_LT(controller.bounds.bottom, before.height + 30);
  EXPECT_TRUE(same(controller.bounds, client()));
  menu.reset();
  EXPECT_TRUE(same(controller.bounds, client()));
  EXPECT_EQ(controller.bounds.bottom, before.height + 30);
  const auto bounds = backend.webview_bounds(native);
  EXPECT_EQ(bounds.size, (Size{before.width + 40, before.height + 30}));
  const auto at = backend.window_geometry(native).outer_position;
  backend.set_window_position(native, {at.x + 10, at.y + 10});
  EXPECT_GT(controller.moved, 0);
  native.attach_web_view(nullptr);
}

TEST(ContextMenu, EntriesAreSortedByTheRuntimesNames) {
  struct Case {
    const wchar_t* name;
    ContextMenuEntry entry;
  };
  for (const auto& c :
       {Case{L"saveAs", ContextMenuEntry::download},
        Case{L"saveImageAs", ContextMenuEntry::download},
        Case{L"saveLinkAs", ContextMenuEntry::download},
        Case{L"openLinkInNewWindow", ContextMenuEntry::new_window},
        Case{L"inspectElement", ContextMenuEntry::inspector},
        Case{L"copyImage", ContextMenuEntry::other}, Case{L"paste", ContextMenuEntry::other}}) {
    EXPECT_EQ(context_menu_entry(c.name), c.entry) << std::wstring(c.name).size();
  }
}

}  // namespace
}  // namespace veltrisca::contract
