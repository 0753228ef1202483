#pragma once
// A production log kept on a database server: the `--log` value that names one, and the check
// that keeps secrets off our command line. A server is named by a libpq connection URI
// (postgresql://host/db?sslmode=require, postgresql://?service=floor for an entry of the service
// file) or a connection string (host=floor dbname=trimlex); its password comes only through the
// client library's own means (password file, service file, environment), never in the URI.

#include <string>
#include <string_view>

namespace trimlex::prodlog {

// True when `target` names a server, not a file: a connection URI (postgresql:// or
// postgres://) or a connection string of keyword=value pairs ("host=/run/postgresql
// dbname=floor"; a file's name of that form is written ./NAME).
bool IsServerTarget(std::string_view target);

// Empty when the URI can be used, else a one-line reason that does not repeat the URI: it holds
// a password, the client library cannot read it, or the library is missing.
std::string CheckServerTarget(const std::string& target);

}  // namespace trimlex::prodlog
