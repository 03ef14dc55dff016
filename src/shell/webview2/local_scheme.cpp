#include "shell/webview2/local_scheme.hpp"

#include <shlwapi.h>

#include <string>

#include "shell/webview2/backend.hpp"

namespace veltrisca::shell::webview2 {
namespace {

// Who asked, as the browser knows it: only a document of this web view (not a worker, which
// outlives the page that made it), and only our page. The request's Origin and Referer are the
// page's to set and prove nothing; which document is shown is the guard's to say.
bool asked_by_our_page(const NativeWindow& native,
                       ICoreWebView2WebResourceRequestedEventArgs& args) {
  const PageGuard* guard = native.guard();
  const WebView* web_view = native.web_view();
  if (guard == nullptr || web_view == nullptr) return false;
  // Runtimes before 1.0.2365.46 do not say; their filter raises documents' requests only.
  if (auto sourced = Com<ICoreWebView2WebResourceRequestedEventArgs>::retain(&args)
                         .query<ICoreWebView2WebResourceRequestedEventArgs2>(
                             IID_ICoreWebView2WebResourceRequestedEventArgs2)) {
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kind{};
    if (FAILED(sourced->get_RequestedSourceKind(&kind)) ||
        kind != COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT)
      return false;
  }
  if (guard->shows_local_page()) return true;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context{};
  args.get_ResourceContext(&context);
  return context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT && web_view->our_page_loading();
}

void respond(ICoreWebView2Environment& environment, ICoreWebView2WebResourceRequestedEventArgs& args,
             const std::string& bytes, int status, const wchar_t* reason, const std::string& headers) {
  Com<IStream> stream = Com<IStream>::adopt(::SHCreateMemStream(
      reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size())));
  Com<ICoreWebView2WebResourceResponse> response;
  if (SUCCEEDED(environment.CreateWebResourceResponse(stream.get(), status, reason,
                                                      wide(headers).c_str(), response.put())))
    args.put_Response(response.get());
}

void serve(const NativeWindow& native, const Host& host, ICoreWebView2Environment& environment,
           ICoreWebView2WebResourceRequestedEventArgs& args) {
  Com<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args.get_Request(request.put()))) return;
  wchar_t* raw = nullptr;
  request->get_Uri(&raw);
  const TaskMemory<wchar_t> owned(raw);
  const std::string uri = owned ? narrow(owned.get()) : std::string();
  if (!is_local_page_url(uri)) return;
  // Answered, so the runtime has nothing of its own to try.
  if (!asked_by_our_page(native, args)) return respond(environment, args, {}, 403, L"Forbidden", "");
  std::string path = uri.substr(local_origin.size());
  path = path.substr(0, path.find_first_of("?#"));
  const auto served = host.serve_local_request(path.empty() ? "/" : path);
  respond(environment, args, served.bytes, 200, L"OK",
          "Content-Type: " + served.content_type +
              "\r\nAccess-Control-Allow-Origin: " + std::string(local_origin));
}

}  // namespace

Subscription register_local_scheme(NativeWindow& native,
                                   Com<ICoreWebView2Environment> environment, Host host) {
  ICoreWebView2& view = *native.web_view()->view();
  view.AddWebResourceRequestedFilter((std::wstring(wide(local_origin)) + L"/*").c_str(),
                                     COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  return subscribe<&ICoreWebView2::add_WebResourceRequested,
                   &ICoreWebView2::remove_WebResourceRequested>(
      view, IID_ICoreWebView2WebResourceRequestedEventHandler, "serving the local page",
      [&native, environment, host](ICoreWebView2*,
                                    ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
        serve(native, host, *environment.get(), *args);
        return S_OK;
      });
}

}  // namespace veltrisca::shell::webview2
