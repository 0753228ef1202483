/*
 * Writes station events as JSON lines, to standard output or to a file opened in place of the
 * target. Open yields a ready stream or a problem text, and the slots then share that stream
 * through Emit.
 */
#include "batch/events.h"

#include <unistd.h>

#include <chrono>

#include "host/escape.h"
#include "host/file_system.h"
#include "log/log_time.h"

namespace trimlex::batch {

std::unique_ptr<EventStream> EventStream::Open(const std::string& target, std::string& problem) {
  if (target == "-") return std::unique_ptr<EventStream>(new EventStream(stdout, false));
  std::string reason;
  const int fd = files::OpenReplacing(target, reason);
  std::FILE* out = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (out == nullptr) {
    // A failed fdopen leaves the descriptor with the caller, so it is closed here.
    if (fd >= 0) close(fd);
    problem = "--events: " + EscapeControls(target) + ": " +
              (reason.empty() ? std::string("cannot be written") : reason);
    return nullptr;
  }
  return std::unique_ptr<EventStream>(new EventStream(out, true));
}

EventStream::~EventStream() {
  if (owned_) std::fclose(out_);
}

void EventStream::Emit(const std::string& kind, const std::string& slot, const std::string& port,
                       nlohmann::json fields) {
  // Held until the flush, so numbering, time and writing happen as one step.
  const std::lock_guard lock(mutex_);
  fields["schemaVersion"] = kEventsSchemaVersion;
  fields["seq"] = ++seq_;
  fields["time"] = prodlog::UtcText(std::chrono::system_clock::now());
  fields["event"] = kind;
  fields["slot"] = slot;
  fields["port"] = port;
  // Bytes that are not valid UTF-8 are replaced, where the default handling would throw.
  const std::string line =
      fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
  std::fputs(line.c_str(), out_);
  std::fflush(out_);
}

}  // namespace trimlex::batch
