#pragma once
// What the window shows once the process behind its page has died (a crash, out of memory): the
// window must never look alive when it is not. The notice is a plain document of no origin of
// ours, so it reaches no native code.
#include <string>
#include <string_view>

namespace veltrisca::shell {

// `shown_page` is the address of the page that died. Our set-up page cannot be brought back
// (it would run the installer again): the user is told to start the launcher again. A web page
// gets a link that loads it again.
std::string crash_notice_html(std::string_view shown_page);

}  // namespace veltrisca::shell
