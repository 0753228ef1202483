/*
 * Recognises and splits the names of network ports. The scheme is matched first and sets the two
 * flags, then a ?ca= option is cut off, and what remains must be HOST:PORT. Nothing is resolved or
 * connected here, so a name that parses may still fail to open.
 */
#include "host/net_port_name.h"

#include <array>
#include <charconv>

#include "host/escape.h"
#include "host/upper_case.h"

namespace trimlex {

namespace {

struct Scheme {
  std::string_view Prefix;
  bool Rfc2217;
  bool Tls;
};

// Upper case, as SchemeOf compares them with an upper-cased copy. No prefix begins another, so
// their order is free.
constexpr std::array<Scheme, 4> kSchemes = {{
    {"RFC2217+TLS://", true, true},
    {"TCP+TLS://", false, true},
    {"RFC2217://", true, false},
    {"TCP://", false, false},
}};

const Scheme* SchemeOf(std::string_view name) {
  // 16 characters cover the longest prefix, which has 14; a shorter name is taken whole. Only this
  // copy changes case, so the host and CA path keep theirs.
  std::string upper(name.substr(0, 16));
  UpperCaseInPlace(upper);
  for (const Scheme& s : kSchemes)
    if (upper.starts_with(s.Prefix)) return &s;
  return nullptr;
}

bool IsPortNumber(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses "80x". Empty or overflowing text already fails on the error, so front()
  // never sees an empty view.
  return error == std::errc{} && end == text.data() + text.size() && value >= 1 && value <= 65535 &&
         text.front() != '0';
}

// HOST:PORT into `n`; false when it is not of that form.
bool SplitHostPort(std::string_view where, NetPortName& n) {
  size_t colon = 0;
  if (where.starts_with('[')) {
    // For "[::1]:23" close is 4 and the colon must be at 5, giving host "::1" and port "23".
    const size_t close = where.find(']');
    if (close == std::string_view::npos || close + 1 >= where.size() || where[close + 1] != ':')
      return false;
    n.Host = where.substr(1, close - 1);
    colon = close + 1;
  } else {
    colon = where.rfind(':');
    if (colon == std::string_view::npos) return false;
    n.Host = where.substr(0, colon);
    if (n.Host.find(':') != std::string::npos) return false;  // IPv6 needs its brackets
  }
  n.Port = where.substr(colon + 1);
  return !n.Host.empty() && n.Host.find_first_of("/?#@ ") == std::string::npos &&
         IsPortNumber(n.Port);
}

}  // namespace

bool IsNetPortName(std::string_view name) {
  return SchemeOf(name) != nullptr;
}

std::optional<NetPortName> ParseNetPortName(std::string_view name, std::string& problem) {
  const Scheme* scheme = SchemeOf(name);
  const std::string shown = EscapeControls(std::string(name));
  if (scheme == nullptr) {
    problem = shown + ": not a network port (rfc2217://, tcp://, rfc2217+tls://, tcp+tls://)";
    return std::nullopt;
  }
  NetPortName n;
  n.Rfc2217 = scheme->Rfc2217;
  n.Tls = scheme->Tls;
  std::string_view rest = name.substr(scheme->Prefix.size());
  // Cut at the first '?' before the host is split, so colons in the CA path cannot be taken for
  // the port's.
  const size_t query = rest.find('?');
  if (query != std::string_view::npos) {
    const std::string_view option = rest.substr(query + 1);
    rest = rest.substr(0, query);
    // Size 3 is a bare "ca=": refused, since an empty CaFile would mean the default authorities.
    if (!scheme->Tls || !option.starts_with("ca=") || option.size() == 3) {
      problem = shown + ": the one option is ?ca=FILE, on a TLS port";
      return std::nullopt;
    }
    n.CaFile = option.substr(3);
  }
  if (!SplitHostPort(rest, n)) {
    problem = shown + ": give HOST:PORT after the scheme (PORT 1 to 65535, [IPv6]:PORT)";
    return std::nullopt;
  }
  return n;
}

}  // namespace trimlex
