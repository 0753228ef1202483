#include "log/floor_target.h"

#include <algorithm>
#include <memory>

#include "log/pq_api.h"

namespace trimlex::prodlog {

namespace {

// A libpq connection string: keyword = value pairs, the first keyword (letters and underscores)
// at its start, after any white space.
bool IsConnectionString(std::string_view target) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const size_t word = std::min(target.find_first_not_of(kSpace), target.size());
  const size_t end = std::min(
      target.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_", word),
      target.size());
  const size_t equals = std::min(target.find_first_not_of(kSpace, end), target.size());
  return end > word && equals < target.size() && target[equals] == '=';
}

}  // namespace

bool IsServerTarget(std::string_view target) {
  return target.starts_with("postgresql://") || target.starts_with("postgres://") ||
         IsConnectionString(target);
}

std::string CheckServerTarget(const std::string& target) {
  std::string problem;
  const PqApi* pq = LoadPq(problem);
  if (pq == nullptr) return problem;
  char* error = nullptr;
  const auto freeOptions = [pq](PQconninfoOption* o) { pq->ConninfoFree(o); };
  const std::unique_ptr<PQconninfoOption, decltype(freeOptions)> options(
      pq->ConninfoParse(target.c_str(), &error), freeOptions);
  // The library's own message may quote the part it could not read, a password among them.
  if (error != nullptr) pq->Freemem(error);
  if (!options) return "the log server's connection URI cannot be read";
  for (const PQconninfoOption* o = options.get(); o->keyword != nullptr; ++o) {
    if (o->val == nullptr || *o->val == '\0') continue;
    const std::string_view keyword = o->keyword;
    if (keyword == "password")
      return "the log server's connection URI holds a password: give it through a password file "
             "(PGPASSFILE, ~/.pgpass) or a service file instead";
    // The library reads a database name that is a URI or a connection string as one.
    if (keyword == "dbname" && IsServerTarget(o->val)) return CheckServerTarget(o->val);
  }
  return "";
}

}  // namespace trimlex::prodlog
