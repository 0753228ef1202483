#pragma once
// The floor's whole production log, copied from its database server into an embedded log file,
// so that every report that reads a log file reads the records of every bench, and the lots'
// places with their counts (a lot's traveller names its count).

#include <memory>
#include <string>

namespace trimlex::prodlog {

// Copies the log of the server the URI names (as one snapshot of it) into a new log file at
// `path`, which it makes (a file there already is left alone). The server is only read: one that
// holds no production log, or one of another schema version, is refused and left as it is.
// False, with a one-line `problem`, when the server cannot be read or the file cannot be made; a
// partial file is removed.
bool CopyServerLog(const std::string& uri, const std::string& path, std::string& problem);

// The server's log copied into a temporary folder of its own, removed with the object.
class ServerLogCopy {
 public:
  // Nothing, with a one-line `problem`, when the copy cannot be made.
  static std::unique_ptr<ServerLogCopy> Make(const std::string& uri, std::string& problem);
  ~ServerLogCopy();
  ServerLogCopy(const ServerLogCopy&) = delete;
  ServerLogCopy& operator=(const ServerLogCopy&) = delete;

  const std::string& Path() const { return path_; }

 private:
  ServerLogCopy(std::string folder) : folder_(std::move(folder)), path_(folder_ + "/floor.db") {}
  std::string folder_, path_;
};

}  // namespace trimlex::prodlog
