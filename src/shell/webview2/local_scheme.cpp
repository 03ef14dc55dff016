#include "shell/webview2/local_scheme.hpp"

#include <shlwapi.h>

#include <string>

#include "shell/webview2/backend.hpp"

namespace veltrisca::shell::webview2 {
namespace {

void serve(const Host& host, ICoreWebView2Environment& environment,
           ICoreWebView2WebResourceRequestedEventArgs& args) {
  Com<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args.get_Request(request.put()))) return;
  wchar_t* raw = nullptr;
  request->get_Uri(&raw);
  const TaskMemory<wchar_t> owned(raw);
  const std::string uri = owned ? narrow(owned.get()) : std::string();
  if (!is_local_page_url(uri)) return;
  std::string path = uri.substr(local_origin.size());
  path = path.substr(0, path.find_first_of("?#"));
  const auto served = host.serve_local_request(path.empty() ? "/" : path);
  Com<IStream> stream = Com<IStream>::adopt(::SHCreateMemStream(
      reinterpret_cast<const BYTE*>(served.bytes.data()), static_cast<UINT>(served.bytes.size())));
  const std::wstring headers =
      wide("Content-Type: " + served.content_type +
           "\r\nAccess-Control-Allow-Origin: " + std::string(local_origin));
  Com<ICoreWebView2WebResourceResponse> response;
  if (SUCCEEDED(environment.CreateWebResourceResponse(stream.get(), 200, L"OK", headers.c_str(),
                                                      response.put())))
    args.put_Response(response.get());
}

}  // namespace

Subscription register_local_scheme(ICoreWebView2& view,
                                   Com<ICoreWebView2Environment> environment, Host host) {
  view.AddWebResourceRequestedFilter((std::wstring(wide(local_origin)) + L"/*").c_str(),
                                     COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  return subscribe<&ICoreWebView2::add_WebResourceRequested,
                   &ICoreWebView2::remove_WebResourceRequested>(
      view, IID_ICoreWebView2WebResourceRequestedEventHandler, "serving the local page",
      [environment, host](ICoreWebView2*,
                           ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
        serve(host, *environment.get(), *args);
        return S_OK;
      });
}

}  // namespace veltrisca::shell::webview2
