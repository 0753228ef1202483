#pragma once
// The few calls of the PostgreSQL client library the floor log uses, loaded from libpq.so.5 at
// the first use and not linked: a command that never talks to a database server (a checksum,
// the device list) loads nothing of it at start-up. The header gives the calls' types only.

#include <libpq-fe.h>

#include <string>

namespace trimlex::prodlog {

struct PqApi {
  decltype(&::PQconnectdbParams) ConnectdbParams;
  decltype(&::PQstatus) Status;
  decltype(&::PQerrorMessage) ErrorMessage;
  decltype(&::PQfinish) Finish;
  decltype(&::PQexec) Exec;
  decltype(&::PQexecParams) ExecParams;
  decltype(&::PQresultStatus) ResultStatus;
  decltype(&::PQresultErrorMessage) ResultErrorMessage;
  decltype(&::PQntuples) Ntuples;
  decltype(&::PQnfields) Nfields;
  decltype(&::PQgetvalue) GetValue;
  decltype(&::PQgetisnull) GetIsNull;
  decltype(&::PQclear) Clear;
  decltype(&::PQconninfoParse) ConninfoParse;
  decltype(&::PQconninfoFree) ConninfoFree;
  decltype(&::PQfreemem) Freemem;
  decltype(&::PQsetNoticeProcessor) SetNoticeProcessor;
};

// The library's calls, loaded once for the whole program; nothing, with `problem` saying why,
// when the library or one of its calls is missing (the next call tries again).
const PqApi* LoadPq(std::string& problem);

}  // namespace trimlex::prodlog
