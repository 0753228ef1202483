/*
 * Tells a server URI from a file path by its prefix alone, then has the client library parse the
 * URI, without connecting, to find out whether it can be used.
 */
#include "log/floor_target.h"

#include <memory>

#include "log/pq_api.h"

namespace trimlex::prodlog {

bool IsServerTarget(std::string_view target) {
  return target.starts_with("postgresql://") || target.starts_with("postgres://");
}

std::string CheckServerTarget(const std::string& target) {
  std::string problem;
  const PqApi* pq = LoadPq(problem);
  if (pq == nullptr) return problem;
  char* error = nullptr;
  const auto freeOptions = [pq](PQconninfoOption* o) { pq->ConninfoFree(o); };
  // The deleter runs only for a non-null array, so a failed parse frees nothing here.
  const std::unique_ptr<PQconninfoOption, decltype(freeOptions)> options(
      pq->ConninfoParse(target.c_str(), &error), freeOptions);
  // The library's own message may quote the part it could not read, a password among them.
  if (error != nullptr) pq->Freemem(error);
  if (!options) return "the log server's connection URI cannot be read";
  // The array ends at a null keyword. Parsing fills in only what the URI itself states, so a
  // password from a password file or the environment is not refused.
  for (const PQconninfoOption* o = options.get(); o->keyword != nullptr; ++o)
    if (std::string_view(o->keyword) == "password" && o->val != nullptr && *o->val != '\0')
      return "the log server's connection URI holds a password: give it through a password file "
             "(PGPASSFILE, ~/.pgpass) or a service file instead";
  return "";
}

}  // namespace trimlex::prodlog
