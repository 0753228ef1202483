#pragma once
// `log serve`, the program trimlex9-serve: the live floor page, served read-only from a bench's log
// file or the floor's database server. The page and its script and style are the program's own (no
// file is served); its figures come as JSON (/data.json) and as server-sent events (/events)
// whenever they change. It listens on the loopback interface unless told otherwise; beyond it only
// with an access token read from a file of root's that others cannot read.

#include <optional>
#include <string>
#include <string_view>

#include "batch/ending.h"
#include "batch/serve_start.h"

namespace trimlex::batch {

// Serves the page of the log `target` (a file or a server's URI) until a termination signal;
// the exit status.
int Serve(const std::string& target, const ServeOptions& o, const Ending& end);

struct ListenAddress {
  std::string Host;  // an IPv4 or IPv6 address, or "localhost"
  int Port = 0;      // 0: any free port
};
// HOST:PORT, [IPV6]:PORT or :PORT (loopback); nothing for text of another form.
std::optional<ListenAddress> ParseListen(std::string_view text);
// True for an address of the loopback interface.
bool IsLoopback(const std::string& host);

// The access token of a token file: its first line, at least 16 characters. The file must be a
// regular file (no link), owned by root, writable by nobody else and readable by no other than
// its owner and group; else empty, with `problem` saying why.
std::string ReadTokenFile(const std::string& path, std::string& problem);

// The page, its script and its style.
extern const std::string_view kFloorPageHtml;
extern const std::string_view kFloorPageScript;
extern const std::string_view kFloorPageStyle;

}  // namespace trimlex::batch
