// The live floor page's server, which `trimlex9 log serve` starts in its place with the log it
// resolved and its options.

#include <CLI/CLI.hpp>

#include "batch/exit_codes.h"
#include "batch/log_serve.h"

int main(int argc, char** argv) {
  using namespace trimlex::batch;
  CLI::App app("the live floor page of a production log", "trimlex9-serve");
  std::string target;
  ServeOptions o;
  app.add_option("--log", target, "the log file, or the floor's server as postgresql://...")
      ->required();
  AddServeOptions(app, o);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : Code(Exit::Usage);
  }
  return Serve(target, o, Ending("log serve", false));
}
