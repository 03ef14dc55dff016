// Put in place of WebView2Loader.dll, it reports from inside the launcher how the process loads
// DLLs when the loader is opened: the error mode, and whether a DLL asked for by name alone is
// taken from beside the executable (the test puts one there). It has none of the loader's
// exports, so the launcher then stops with its start-up report.
#include <windows.h>

#include <cstdio>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  const UINT mode = ::GetErrorMode();
  const HMODULE planted = ::LoadLibraryW(L"veltrisca_planted.dll");
  char line[160];
  const int length = std::snprintf(line, sizeof line, "probe: error mode %u, planted DLL %s\n", mode,
                                   planted != nullptr ? "loaded" : "not loaded");
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
  if (planted != nullptr) ::FreeLibrary(planted);
  return TRUE;
}
