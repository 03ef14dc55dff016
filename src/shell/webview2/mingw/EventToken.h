// WebView2.h includes "EventToken.h", spelled as in the Windows SDK; mingw-w64 ships the same
// declarations as <eventtoken.h>, and Linux file names are case-sensitive. No GTK twin: a
// shim for one header of the SDK.
#pragma once
#include <eventtoken.h>
