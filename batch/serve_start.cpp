/*
 * Starts the floor page's server by replacing this process with it, so StartServe returns only
 * when that fails. AddServeOptions binds the command line to a ServeOptions, from which StartServe
 * builds the server's arguments.
 */
#include "batch/serve_start.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "batch/exit_codes.h"
#include "host/escape.h"

namespace trimlex::batch {

namespace {

// The page's server beside this program's own file.
std::string ServerPath() {
  char self[4096];
  // readlink adds no terminating null, so the string is built from the returned length. If it
  // fails, the bare name has no slash and the server is looked for in the current directory.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : "trimlex9";
  const size_t slash = path.rfind('/');
  return (slash == std::string::npos ? "." : path.substr(0, slash)) + "/trimlex9-serve";
}

}  // namespace

// The options are bound by reference: `o` must outlive the parse, which fills it in.
void AddServeOptions(CLI::App& serve, ServeOptions& o) {
  serve.add_option("--listen", o.Listen,
                   "the address and port to listen on (default: 127.0.0.1:8080, this PC only)");
  serve.add_option("--token-file", o.TokenFile,
                   "the page's access token, in a file of root's others cannot read (needed to "
                   "listen beyond this PC)");
  serve.add_option("--clients", o.Clients, "live pages at once at most (default: 32)")
      ->check(CLI::Range(1, 1000));
}

int StartServe(const std::string& target, const ServeOptions& o, const Ending& end) {
  const std::string server = ServerPath(), clients = std::to_string(o.Clients);
  std::vector<std::string> args = {server, "--log=" + target, "--listen=" + o.Listen,
                                   "--clients=" + clients};
  if (!o.TokenFile.empty()) args.push_back("--token-file=" + o.TokenFile);
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here until execv.
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  // execv discards whatever stdio still buffers, so pending output is written out first.
  std::fflush(stdout);
  std::fflush(stderr);
  execv(server.c_str(), argv.data());
  return end.Say(Exit::File, "cannot start the floor page's server " + EscapeControls(server) +
                                 ": " + std::strerror(errno));
}

}  // namespace trimlex::batch
