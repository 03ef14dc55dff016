// Prints, as one JSON object, the scripts the WebView2 backend hands its runtime, from the very
// code veltrisca.exe runs: `document_created`, what goes to AddScriptToExecuteOnDocumentCreated
// (in that order) for the launcher's configuration and facilities; the Edit menu's ExecuteScript
// scripts; and `insert_text`, the paste script of each argument (a clipboard's text).
#include <cstdio>

#include <nlohmann/json.hpp>

#include "config/build_context.hpp"
#include "lib/startup.hpp"
#include "shell/app_state.hpp"
#include "shell/bridge/call.hpp"
#include "shell/seam/host.hpp"
#include "shell/webview2/editing_scripts.hpp"
#include "shell/webview2/webview_scripts.hpp"

int main(int argc, char** argv) {
  using namespace veltrisca;
  using namespace veltrisca::shell::webview2;
  auto app = std::make_shared<shell::detail::AppState>(build_configuration(build_app_context), nullptr);
  app->facilities = launcher_builder().facilities();
  auto pastes = nlohmann::json::array();
  for (int i = 1; i < argc; ++i) pastes.push_back(insert_text_script(argv[i]));
  nlohmann::json scripts;
  scripts["document_created"] = webview_scripts(shell::Host(app));
  scripts["select_all"] = select_all_script;
  scripts["selection"] = std::string(selection_script);
  scripts["delete_selection"] = delete_selection_script;
  scripts["insert_text"] = std::move(pastes);
  std::puts(scripts.dump().c_str());
}
