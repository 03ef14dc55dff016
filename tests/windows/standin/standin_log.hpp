#pragma once
// The stand-in runtime's channel to the test: its folder (VELTRISCA_STANDIN, a Windows path),
// the settings the test wrote there before the launcher started (config.json), the log of every
// call the launcher made (calls.log, one JSON object a line) and the UI thread's queue, through
// which every completion and event is delivered from the message loop, never inside the call
// that caused it.
#include <windows.h>

#include <WebView2.h>

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "utf16.hpp"

namespace standin {

using Json = nlohmann::json;

// False when VELTRISCA_STANDIN is unset or the folder cannot be written: the exports then fail.
bool open_channel();
const Json& config();
std::wstring channel_path(std::wstring_view name);

// Appends one line to calls.log, with its sequence number; returns that number.
long long log(Json entry);
// The benchmark's mode (quiet_log.cpp): scripts logged as their size and counts, entries stamped.
bool quiet_scripts();
Json script_summary(std::wstring_view script);
double wall_clock_seconds();
// A method the backend was not expected to call: logged, and the test that reached it fails.
void unexpected_call(const char* method);

// Runs `job` later from the message loop of the thread that first called an export.
void post(std::function<void()> job);
// Called every few milliseconds from that loop: reads the test's next commands (driver.cpp).
void poll_commands();

// A string the caller frees with CoTaskMemFree.
HRESULT give(std::wstring_view text, LPWSTR* out);
std::string hex(HRESULT result);
// The interface's name from WebView2.h, or the IID's text (generated table).
std::string iid_name(REFIID iid);

}  // namespace standin
