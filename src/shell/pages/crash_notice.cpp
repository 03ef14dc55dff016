#include "shell/pages/crash_notice.hpp"

#include "shell/pages/origin.hpp"

namespace veltrisca::shell {
namespace {

// The page's address goes into an attribute and a text: nothing in it may close either.
std::string escape_html(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

bool is_web_address(std::string_view url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

}  // namespace

std::string crash_notice_html(std::string_view shown_page) {
  std::string html =
      "<!doctype html><html lang=\"ro\"><meta charset=\"utf-8\"><title>Veltrisca</title>"
      "<style>body{margin:0;padding:3rem 1.5rem;font:15px/22px Inter,Avenir,Helvetica,Arial,"
      "sans-serif;color:#e6e6e6;background:#0e1116}main{max-width:640px;margin:0 auto}"
      "a{color:#9ac1ff}</style><main>";
  if (is_local_page_url(shown_page)) {
    html += "<h1>Pagina de instalare s-a oprit.</h1><p>Procesul care afisa pagina s-a oprit "
            "neasteptat. Inchide fereastra si porneste din nou Veltrisca.</p>";
  } else if (is_web_address(shown_page)) {
    const std::string address = escape_html(shown_page);
    html += "<h1>Pagina s-a oprit.</h1><p>Procesul care afisa pagina " + address +
            " s-a oprit neasteptat.</p><p><a href=\"" + address + "\">Incarca din nou pagina</a></p>";
  } else {
    html += "<h1>Pagina s-a oprit.</h1><p>Procesul care afisa pagina s-a oprit neasteptat.</p>";
  }
  return html + "</main>";
}

}  // namespace veltrisca::shell
