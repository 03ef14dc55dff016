#include "shell/gtk/local_scheme.hpp"

#include <libsoup/soup.h>

#include "shell/assets/assets.hpp"
#include "shell/seam/bench_step.hpp"
#include "shell/gtk/handles.hpp"
#include "shell/seam/guard.hpp"
#include "shell/pages/origin.hpp"

namespace veltrisca::shell::gtk {
namespace {

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  bench_step("page-requested");
  const auto& table = *static_cast<const AssetTable*>(data);
  auto served = serve_local_request(table, webkit_uri_scheme_request_get_path(request));

  auto* text = new std::string(std::move(served.bytes));
  GBytesPtr bytes(g_bytes_new_with_free_func(text->data(), text->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); },
                                             text));
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(text->size())));
  webkit_uri_scheme_response_set_content_type(response.get(), served.content_type.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  // The scheme is registered as local, so the page's own crossorigin module needs this.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(local_origin).c_str());
  soup_message_headers_append(headers, "Content-Type", served.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  guarded("serving the local page", [&] { serve_request(request, data); });
}

}  // namespace

void register_local_scheme(WebKitWebContext* context, const AssetTable& table) {
  static const std::string scheme(local_scheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve,
                                         const_cast<AssetTable*>(&table), nullptr);
  // Local: remote pages can neither frame, navigate to nor fetch it.
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
}

}  // namespace veltrisca::shell::gtk
