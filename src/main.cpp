// The process entry: the launcher on the GTK backend with the configuration built in.
#include "config/build_context.hpp"
#include "lib/startup.hpp"
#include "shell/gtk/backend.hpp"

int main() { veltrisca::start(veltrisca::build_app_context, veltrisca::shell::gtk::make_platform); }
