/*
 * Resolves the PostgreSQL client calls at run time into one table of function pointers shared by
 * the whole process. LoadPq opens the library, BindAll goes through the names, and Bind looks up
 * one name and stores its address. The table, its mutex and the loaded flag are statics of LoadPq,
 * and the flag is set only after every name was found.
 */
#include "log/pq_api.h"

#include <dlfcn.h>

#include <mutex>

namespace trimlex::prodlog {

namespace {

// The soname of the client library of Debian's libpq5.
constexpr const char* kLibrary = "libpq.so.5";

template <typename Call>
bool Bind(void* library, const char* name, Call& call, std::string& problem) {
  // The cast takes its type from the field, so the compiler cannot tell whether name and field
  // belong together; a wrong pair would compile.
  call = reinterpret_cast<Call>(dlsym(library, name));
  if (call == nullptr) problem = std::string(kLibrary) + " has no " + name;
  return call != nullptr;
}

// The chain stops at the first missing name, which is the one `problem` names; the fields after it
// stay unset.
bool BindAll(void* library, PqApi& pq, std::string& problem) {
  return Bind(library, "PQconnectdbParams", pq.ConnectdbParams, problem) &&
         Bind(library, "PQstatus", pq.Status, problem) &&
         Bind(library, "PQerrorMessage", pq.ErrorMessage, problem) &&
         Bind(library, "PQfinish", pq.Finish, problem) &&
         Bind(library, "PQexec", pq.Exec, problem) &&
         Bind(library, "PQexecParams", pq.ExecParams, problem) &&
         Bind(library, "PQresultStatus", pq.ResultStatus, problem) &&
         Bind(library, "PQresultErrorMessage", pq.ResultErrorMessage, problem) &&
         Bind(library, "PQntuples", pq.Ntuples, problem) &&
         Bind(library, "PQnfields", pq.Nfields, problem) &&
         Bind(library, "PQgetvalue", pq.GetValue, problem) &&
         Bind(library, "PQgetisnull", pq.GetIsNull, problem) &&
         Bind(library, "PQclear", pq.Clear, problem) &&
         Bind(library, "PQconninfoParse", pq.ConninfoParse, problem) &&
         Bind(library, "PQconninfoFree", pq.ConninfoFree, problem) &&
         Bind(library, "PQfreemem", pq.Freemem, problem) &&
         Bind(library, "PQsetNoticeProcessor", pq.SetNoticeProcessor, problem);
}

}  // namespace

const PqApi* LoadPq(std::string& problem) {
  static std::mutex guard;
  static PqApi pq;
  static bool loaded = false;
  const std::lock_guard lock(guard);
  if (loaded) return &pq;
  // Kept loaded for the rest of the run: the calls are used from the sender's thread until exit.
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* why = dlerror();
    problem = "the PostgreSQL client library cannot be loaded (Debian package libpq5): " +
              std::string(why != nullptr ? why : kLibrary);
    return nullptr;
  }
  if (!BindAll(library, pq, problem)) {
    // The handle is given back because the next call opens the library again.
    dlclose(library);
    return nullptr;
  }
  loaded = true;
  return &pq;
}

}  // namespace trimlex::prodlog
