#pragma once
// `log serve` as the program's command line takes it: its options, and the start of the live
// floor page's server, a program of its own beside this one (trimlex9-serve), so that no other
// command loads the HTTP library (and the TLS and compression libraries it brings) at start-up.

#include <CLI/CLI.hpp>
#include <string>

#include "batch/ending.h"

namespace trimlex::batch {

struct ServeOptions {
  std::string Listen = "127.0.0.1:8080";
  std::string TokenFile;
  int Clients = 32;  // live pages at once
};

// Adds the options of `log serve` to its subcommand.
void AddServeOptions(CLI::App& serve, ServeOptions& o);

// Runs the page's server beside this program (it takes this process's place) for the log
// `target`; only returns, with the exit status, when it cannot be started.
int StartServe(const std::string& target, const ServeOptions& o, const Ending& end);

}  // namespace trimlex::batch
