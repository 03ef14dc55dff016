#include "lib/paths.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <fstream>
#include <random>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "shell/system/native_text.hpp"
#include "shell/system/utf8.hpp"

namespace {

namespace fs = std::filesystem;

// In every text below "@" stands for the row's own temporary folder, which is also the current
// folder while the row runs (so relative values resolve inside it), "/" for the platform's
// separator and "\x02" for a forward slash. On Windows "\x01" stands for an unpaired surrogate
// (U+D800), which no UTF-8 text can hold.
struct ResolveCase {
  const char* name = "";
  std::optional<std::string> scripts_var{};  // VELTRISCA_SCRIPTS; nullopt: unset
  std::optional<std::string> python_var{};   // VELTRISCA_PYTHON; nullopt: unset
  // Created under "@": "a/b" a file, "a/b/" a folder, "a/b->target" a symbolic link.
  std::vector<std::string> entries{};
  std::optional<std::string> resource_dir{};
  std::optional<std::string> home_dir{};
  std::optional<std::string> settings{};  // bytes of <home>/.veltrisca/env.json
  std::string scripts_dir{};
  std::string setup_python{};   // resolve_python_fallback
  std::string launch_python{};  // resolve_python
};

#ifdef _WIN32
constexpr char separator = '\\';
#else
constexpr char separator = '/';
#endif

// The row's text with "@" and the separator put in; `json` escapes what a JSON string needs.
std::string expand(const std::string& text, const std::string& root, bool json = false) {
  std::string out;
  for (const char c : text) {
    if (c == '@')
      out += root;
    else if (c == '/')
      out += separator;
    else if (c == '\x02')
      out += '/';
    else
      out += c;
  }
  if (!json) return out;
  std::string escaped;
  for (const char c : out) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// The path a row's (expanded) text names.
fs::path to_path(const std::string& text) {
#ifdef _WIN32
  // Byte by byte would split characters: convert runs between placeholders.
  std::wstring out;
  std::string run;
  for (const char c : text + '\x01') {
    if (c != '\x01') {
      run += c;
      continue;
    }
    out += veltrisca::path_from_utf8(run).native();
    out += L'\xD800';
    run.clear();
  }
  out.pop_back();
  return fs::path(out);
#else
  return fs::path(text);
#endif
}

// False when the file system refuses the name.
bool create_entry(const fs::path& root, const std::string& entry) {
  std::error_code error;
  if (const auto arrow = entry.find("->"); arrow != std::string::npos) {
    const fs::path link = root / to_path(entry.substr(0, arrow));
    fs::create_directories(link.parent_path(), error);
    if (!error) fs::create_symlink(to_path(entry.substr(arrow + 2)), link, error);
  } else if (entry.ends_with('/')) {
    fs::create_directories(root / to_path(entry), error);
  } else {
    const fs::path file = root / to_path(entry);
    fs::create_directories(file.parent_path(), error);
    if (!error) std::ofstream(file) << "";
    if (!error && !fs::exists(file, error)) error = std::make_error_code(std::errc::invalid_argument);
  }
  return !error;
}

void write_file(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

void set_or_unset(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
  const std::wstring wide_name = to_path(name).native();
  if (value)
    SetEnvironmentVariableW(wide_name.c_str(), to_path(*value).c_str());
  else
    SetEnvironmentVariableW(wide_name.c_str(), nullptr);
#else
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
#endif
}

// A fresh folder that is the current folder for one row; the two variables are unset after it.
class RowWorld {
 public:
  RowWorld() : saved_cwd_(fs::current_path()) {
    static int count = 0;
    root_ = fs::temp_directory_path() /
            ("veltrisca-paths-" + std::to_string(std::random_device()()) + "-" +
             std::to_string(++count));
    fs::create_directories(root_);
    fs::current_path(root_);
  }
  ~RowWorld() {
    for (const char* name : {"VELTRISCA_SCRIPTS", "VELTRISCA_PYTHON"}) set_or_unset(name, {});
    fs::current_path(saved_cwd_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path saved_cwd_;
  fs::path root_;
};

const std::string res_wizard = "res/python/wizard.py";
#ifdef _WIN32
const std::string res_python = "res/python-dist/python.exe";
#else
const std::string res_python = "res/python-dist/bin/python3";
#endif
const std::string venv_python = "venv/bin/python3";
const std::string at_res_python = "@/" + res_python;

const ResolveCase cases[] = {
    {.name = "nothing at all: project folder untested, bare python3",
     .scripts_dir = "@/project/python",
     .setup_python = "python3",
     .launch_python = "python3"},
    {.name = "default layout beside the executable",
     .entries = {res_wizard, res_python},
     .resource_dir = "@/res",
     .scripts_dir = "@/res/python",
     .setup_python = at_res_python,
     .launch_python = at_res_python},
    {.name = "empty resource folder falls through to the last resorts",
     .entries = {"res/"},
     .resource_dir = "@/res",
     .scripts_dir = "@/project/python",
     .setup_python = "python3",
     .launch_python = "python3"},
    {.name = "resource folder with a trailing separator gets no second one",
     .entries = {res_wizard, res_python},
     .resource_dir = "@/res/",
     .scripts_dir = "@/res/python",
     .setup_python = at_res_python,
     .launch_python = at_res_python},

    {.name = "scripts variable with wizard.py wins over the resource folder",
     .scripts_var = "@/custom",
     .entries = {"custom/wizard.py", res_wizard},
     .resource_dir = "@/res",
     .scripts_dir = "@/custom",
     .setup_python = "python3",
     .launch_python = "python3"},
    {.name = "scripts variable without wizard.py is ignored",
     .scripts_var = "@/custom",
     .entries = {"custom/web.py", res_wizard},
     .resource_dir = "@/res",
     .scripts_dir = "@/res/python",
     .setup_python = "python3",
     .launch_python = "python3"},
    {.name = "wizard.py that is a folder still marks the scripts folder",
     .scripts_var = "@/custom",
     .entries = {"custom/wizard.py/", res_wizard},
     .resource_dir = "@/res",
     .scripts_dir = "@/custom",
     .setup_python = "python3",
     .launch_python = "python3"},
    {.name = "scripts variable keeps its trailing separator",
     .scripts_var = "@/custom/",
     .entries = {"custom/wizard.py"},
     .scripts_dir = "@/custom/",
     .setup_python = "python3",
     .launch_python = "python3"},
    {.name = "scripts variable kept as written, not normalised",
     .scripts_var = "@/custom/../custom",
     .entries = {"custom/wizard.py"},
     .scripts_dir = "@/custom/../custom",
     .setup_python = "python3",
     .launch_python = "python3"},
    {.name = "relative scripts variable is tested against the current folder",
     .scripts_var = "rel/scripts",
     .entries = {"rel/scripts/wizard.py"},
     .scripts_dir = "rel/scripts",
     .setup_python = "python3",
     .launch_python = "python3"},
    {.name = "relative scripts variable is not tested against the resource folder",
     .scripts_var = "python",
     .entries = {res_wizard},
     .resource_dir = "@/res",
     .scripts_dir = "@/res/python",
     .setup_python = "python3",
     .launch_python = "python3"},

    {.name = "python variable naming nothing is returned untested",
     .python_var = "@/no/such/python",
     .entries = {res_python},
     .resource_dir = "@/res",
     .scripts_dir = "@/project/python",
     .setup_python = "@/no/such/python",
     .launch_python = "@/no/such/python"},
    {.name = "python variable set but empty is still a value",
     .python_var = "",
     .entries = {res_python},
     .resource_dir = "@/res",
     .scripts_dir = "@/project/python",
     .setup_python = "",
     .launch_python = ""},

    {.name = "settings file serves the launch, the variable the setup",
     .python_var = "/from/variable",
     .entries = {venv_python},
     .home_dir = "@/home",
     .settings = R"({"python": "@/venv/bin/python3"})",
     .scripts_dir = "@/project/python",
     .setup_python = "/from/variable",
     .launch_python = "@/venv/bin/python3"},
    {.name = "settings file beats the private interpreter for the launch only",
     .entries = {venv_python, res_python},
     .resource_dir = "@/res",
     .home_dir = "@/home",
     .settings = R"({"python": "@/venv/bin/python3"})",
     .scripts_dir = "@/project/python",
     .setup_python = at_res_python,
     .launch_python = "@/venv/bin/python3"},
    {.name = "settings naming a missing path: variable",
     .python_var = "/from/variable",
     .entries = {res_python},
     .resource_dir = "@/res",
     .home_dir = "@/home",
     .settings = R"({"python": "@/venv/bin/python3"})",
     .scripts_dir = "@/project/python",
     .setup_python = "/from/variable",
     .launch_python = "/from/variable"},
    {.name = "settings naming a missing path: private interpreter",
     .entries = {res_python},
     .resource_dir = "@/res",
     .home_dir = "@/home",
     .settings = R"({"python": "@/venv/bin/python3"})",
     .scripts_dir = "@/project/python",
     .setup_python = at_res_python,
     .launch_python = at_res_python},
    {.name = "settings naming a folder is accepted",
     .entries = {"venv/"},
     .home_dir = "@/home",
     .settings = R"({"python": "@/venv"})",
     .scripts_dir = "@/project/python",
     .setup_python = "python3",
     .launch_python = "@/venv"},
    {.name = "relative settings value is tested against the current folder, returned as written",
     .entries = {venv_python},
     .home_dir = "@/home",
     .settings = R"({"python": "./venv/bin/python3"})",
     .scripts_dir = "@/project/python",
     .setup_python = "python3",
     .launch_python = "./venv/bin/python3"},
    {.name = "settings value with an escaped NUL names no path",
     .entries = {venv_python},
     .home_dir = "@/home",
     .settings = R"({"python": "@/venv/bin/python3\u0000tail"})",
     .scripts_dir = "@/project/python",
     .setup_python = "python3",
     .launch_python = "python3"},
    {.name = "settings python member is a number",
     .python_var = "/from/variable",
     .home_dir = "@/home",
     .settings = R"({"python": 3})",
     .scripts_dir = "@/project/python",
     .setup_python = "/from/variable",
     .launch_python = "/from/variable"},
    {.name = "settings holds a top-level array",
     .entries = {venv_python},
     .home_dir = "@/home",
     .settings = R"([{"python": "@/venv/bin/python3"}])",
     .scripts_dir = "@/project/python",
     .setup_python = "python3",
     .launch_python = "python3"},
    {.name = "settings saved with a byte-order mark",
     .entries = {venv_python},
     .home_dir = "@/home",
     .settings = "\xEF\xBB\xBF{\"python\": \"@/venv/bin/python3\"}",
     .scripts_dir = "@/project/python",
     .setup_python = "python3",
     .launch_python = "python3"},
    {.name = "settings with text after the closing brace",
     .entries = {venv_python},
     .home_dir = "@/home",
     .settings = "{\"python\": \"@/venv/bin/python3\"}\n#",
     .scripts_dir = "@/project/python",
     .setup_python = "python3",
     .launch_python = "python3"},
    {.name = "settings not valid UTF-8, even in an ignored member",
     .entries = {venv_python},
     .home_dir = "@/home",
     .settings = "{\"python\": \"@/venv/bin/python3\", \"note\": \"\xC3\"}",
     .scripts_dir = "@/project/python",
     .setup_python = "python3",
     .launch_python = "python3"},
    {.name = "duplicate python members: the last, existing one counts",
     .entries = {venv_python},
     .home_dir = "@/home",
     .settings = R"({"python": "@/missing", "python": "@/venv/bin/python3"})",
     .scripts_dir = "@/project/python",
     .setup_python = "python3",
     .launch_python = "@/venv/bin/python3"},
    {.name = "duplicate python members: the last is a number",
     .entries = {venv_python},
     .home_dir = "@/home",
     .settings = R"({"python": "@/venv/bin/python3", "python": 1})",
     .scripts_dir = "@/project/python",
     .setup_python = "python3",
     .launch_python = "python3"},
    {.name = "other members hold anything and are ignored",
     .entries = {venv_python},
     .home_dir = "@/home",
     .settings = R"({"a": [1, {"python": 2}], "b": null, "python": "@/venv/bin/python3", "c": {}})",
     .scripts_dir = "@/project/python",
     .setup_python = "python3",
     .launch_python = "@/venv/bin/python3"},
    {.name = "home folder without a settings file",
     .python_var = "/from/variable",
     .entries = {"home/"},
     .home_dir = "@/home",
     .scripts_dir = "@/project/python",
     .setup_python = "/from/variable",
     .launch_python = "/from/variable"},
    {.name = "settings file that is a folder",
     .entries = {"home/.veltrisca/env.json/"},
     .home_dir = "@/home",
     .scripts_dir = "@/project/python",
     .setup_python = "python3",
     .launch_python = "python3"},
    {.name = "no home folder: the fallback chain alone",
     .entries = {res_python},
     .resource_dir = "@/res",
     .scripts_dir = "@/project/python",
     .setup_python = at_res_python,
     .launch_python = at_res_python},
};

// Rows that only one platform's names can express.
const ResolveCase platform_cases[] = {
#ifdef _WIN32
    {.name = "settings value with a trailing space names the file without it (Win32 drops it)",
     .entries = {venv_python},
     .home_dir = "@/home",
     .settings = R"({"python": "@/venv/bin/python3 "})",
     .scripts_dir = "@/project/python",
     .setup_python = "python3",
     .launch_python = "@/venv/bin/python3 "},
    {.name = "resource folder name with an unpaired surrogate: path kept, interpreter text lossy",
     .entries = {"res\x01/python/wizard.py", "res\x01/python-dist/python.exe"},
     .resource_dir = "@/res\x01",
     .scripts_dir = "@/res\x01/python",
     .setup_python = "@/res\xEF\xBF\xBD/python-dist/python.exe",
     .launch_python = "@/res\xEF\xBF\xBD/python-dist/python.exe"},
    {.name = "scripts variable with an unpaired surrogate is skipped even when the folder exists",
     .scripts_var = "@/bad\x01",
     .entries = {"bad\x01/wizard.py", res_wizard},
     .resource_dir = "@/res",
     .scripts_dir = "@/res/python",
     .setup_python = "python3",
     .launch_python = "python3"},
    {.name = "python variable with an unpaired surrogate is skipped",
     .python_var = "C:/Python\x01/python.exe",
     .entries = {res_python},
     .resource_dir = "@/res",
     .scripts_dir = "@/project/python",
     .setup_python = at_res_python,
     .launch_python = at_res_python},
    {.name = "scripts variable written with forward slashes is kept as written",
     .scripts_var = "rel\x02scripts",
     .entries = {"rel/scripts/wizard.py"},
     .scripts_dir = "rel\x02scripts",
     .setup_python = "python3",
     .launch_python = "python3"},
#else
    {.name = "settings value is not trimmed",
     .entries = {venv_python},
     .home_dir = "@/home",
     .settings = R"({"python": "@/venv/bin/python3 "})",
     .scripts_dir = "@/project/python",
     .setup_python = "python3",
     .launch_python = "python3"},
    {.name = "resource folder name not valid UTF-8: path kept, interpreter text lossy",
     .entries = {"res\xFF/python/wizard.py", "res\xFF/python-dist/bin/python3"},
     .resource_dir = "@/res\xFF",
     .scripts_dir = "@/res\xFF/python",
     .setup_python = "@/res\xEF\xBF\xBD/python-dist/bin/python3",
     .launch_python = "@/res\xEF\xBF\xBD/python-dist/bin/python3"},
    {.name = "private interpreter as a link to a file",
     .entries = {"real-python", "res/python-dist/bin/python3->../../../real-python"},
     .resource_dir = "@/res",
     .scripts_dir = "@/project/python",
     .setup_python = at_res_python,
     .launch_python = at_res_python},
    {.name = "private interpreter as a dangling link counts as absent",
     .entries = {"res/python-dist/bin/python3->../../../gone"},
     .resource_dir = "@/res",
     .scripts_dir = "@/project/python",
     .setup_python = "python3",
     .launch_python = "python3"},
    {.name = "scripts variable not valid UTF-8 is skipped even when the folder exists",
     .scripts_var = "@/bad\xFF",
     .entries = {"bad\xFF/wizard.py", res_wizard},
     .resource_dir = "@/res",
     .scripts_dir = "@/res/python",
     .setup_python = "python3",
     .launch_python = "python3"},
    {.name = "python variable not valid UTF-8 is skipped",
     .python_var = "/usr/bin/python\xFF",
     .entries = {res_python},
     .resource_dir = "@/res",
     .scripts_dir = "@/project/python",
     .setup_python = at_res_python,
     .launch_python = at_res_python},
#endif
};

TEST(PathResolution, WalksEachSourceInOrder) {
  std::vector<ResolveCase> rows(std::begin(cases), std::end(cases));
  rows.insert(rows.end(), std::begin(platform_cases), std::end(platform_cases));
  for (const ResolveCase& row : rows) try {
    SCOPED_TRACE(row.name);
    RowWorld world;
    const std::string root = veltrisca::path_to_text_lossy(world.root());
    const auto at = [&](const std::string& text) { return expand(text, root); };
    const auto optional_at = [&](const std::optional<std::string>& text) {
      return text ? std::optional<std::string>(at(*text)) : std::nullopt;
    };

    set_or_unset("VELTRISCA_SCRIPTS", optional_at(row.scripts_var));
    set_or_unset("VELTRISCA_PYTHON", optional_at(row.python_var));
    const bool created = std::ranges::all_of(
        row.entries, [&](const std::string& entry) { return create_entry(world.root(), entry); });
    if (!created && std::ranges::any_of(row.entries, [](const std::string& entry) {
          return entry.find('\x01') != std::string::npos;
        })) {
      // Wine keeps names as UTF-8 on the host and refuses an unpaired surrogate; Windows does
      // not. What the row is about is also checked without files in NativeText.
      std::cout << "[ SKIPPED  ] row \"" << row.name << "\": the file system refuses the name\n";
      continue;
    }
    ASSERT_TRUE(created) << row.name;
    if (row.settings) {
      write_file(to_path(at(*row.home_dir + "/.veltrisca/env.json")),
                 expand(*row.settings, root, true));
    }

    veltrisca::PathSources sources;
    sources.project_dir = to_path(at("@/project"));
    if (row.resource_dir) sources.resource_dir = to_path(at(*row.resource_dir));
    if (row.home_dir) sources.home_dir = to_path(at(*row.home_dir));

    EXPECT_TRUE(veltrisca::resolve_scripts_dir(sources).native() == to_path(at(row.scripts_dir)).native())
        << veltrisca::path_to_text_lossy(veltrisca::resolve_scripts_dir(sources));
    EXPECT_EQ(veltrisca::resolve_python_fallback(sources), at(row.setup_python));
    EXPECT_EQ(veltrisca::resolve_python(sources), at(row.launch_python));
  } catch (const std::exception& error) {
    ADD_FAILURE() << row.name << ": " << error.what();
  }
}

}  // namespace
