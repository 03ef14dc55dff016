// The origin a question names, read from the address of the page the user sees.
#include "shell/pages/origin.hpp"

#include <gtest/gtest.h>

namespace {

using veltrisca::shell::origin_of;

TEST(Origin, SchemeHostAndAPortThatIsNotTheDefault) {
  const struct {
    std::string_view url;
    std::string_view origin;
  } rows[] = {
      {"https://example.com/path?q#f", "https://example.com"},
      {"http://127.0.0.1:7860/", "http://127.0.0.1:7860"},
      {"http://localhost:7860", "http://localhost:7860"},
      {"HTTPS://Example.COM/", "https://example.com"},
      {"https://example.com:443/", "https://example.com"},  // the default port is not named
      {"http://example.com:80/", "http://example.com"},
      {"http://example.com:0080/", "http://example.com"},
      {"https://example.com:80/", "https://example.com:80"},
      {"https://example.com:/", "https://example.com"},
      {"https://xn--bcher-kva.example/", "https://xn--bcher-kva.example"},
      {"http://[::1]:7860/", "http://[::1]:7860"},
      {"http://[FE80::1]/", "http://[fe80::1]"},
      {"veltrisca://localhost/index.html", "veltrisca://localhost"},
      {"blob:https://example.com/0b9f-11", "https://example.com"},
      // Credentials are no part of it: the page could name a trusted host there.
      {"https://bank.example@evil.example/", "https://evil.example"},
      {"https://user:pw@evil.example:8443/", "https://evil.example:8443"},
      {"https://a@b@evil.example/", "https://evil.example"},
      // A backslash ends the host as a browser reads it, and so does a query or fragment.
      {"https://evil.example\\@bank.example/", "https://evil.example"},
      {"https://evil.example?@bank.example/", "https://evil.example"},
      {"https://evil.example#@bank.example/", "https://evil.example"},
      // No origin a user could be told of.
      {"about:blank", ""},
      {"data:text/html,<p>x</p>", ""},
      {"mailto:a@example.org", ""},
      {"javascript:alert(1)", ""},
      {"file:///home/u/page.html", ""},
      {"file://localhost/home/u/page.html", ""},
      {"blob:blob:https://example.com/x", ""},
      {"blob:null/1", ""},
      {"", ""},
      {"no-scheme", ""},
      {"://example.com", ""},
      {"1http://example.com/", ""},
      {"https://", ""},
      {"https:///path", ""},
      {"https://user@/", ""},
      {"https://exa mple.com/", ""},
      {"https://exa%6dple.com/", ""},
      {"https://example.com:65536/", ""},
      {"https://example.com:-1/", ""},
      {"https://example.com:+80/", ""},
      {"https://example.com:8o/", ""},
      {"http://[::1/", ""},
      {"http://[::g]/", ""},
      {"http://[]/", ""},
      {"https:example.com", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(origin_of(row.url), row.origin) << row.url;
}

}  // namespace
