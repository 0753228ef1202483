#pragma once
// The name of a port on a terminal server: rfc2217://HOST:PORT (the line set by the client
// through the Telnet COM port option), tcp://HOST:PORT (raw bytes, the line set at the server),
// and their TLS forms rfc2217+tls:// and tcp+tls://, which check the server's certificate
// against the CA file of ?ca=FILE, else against the host's trusted authorities. HOST is a name,
// an IPv4 address or a bracketed IPv6 address ([::1]); PORT a number from 1 to 65535.

#include <optional>
#include <string>
#include <string_view>

namespace trimlex {

struct NetPortName {
  bool Rfc2217 = false;  // the COM port option sets the line; else raw TCP
  bool Tls = false;
  std::string Host;    // without brackets
  std::string Port;    // decimal
  std::string CaFile;  // empty: the host's trusted authorities (TLS only)
};

// True when `name` begins with one of the four schemes (in any letter case): it names a port on
// a terminal server, well formed or not.
bool IsNetPortName(std::string_view name);

// The parts of a network port's name; nothing, with the problem in `problem` (control bytes
// escaped), when it is not one.
std::optional<NetPortName> ParseNetPortName(std::string_view name, std::string& problem);

}  // namespace trimlex
