#pragma once
// The event stream of a station (--events=FILE, or - for standard output): one JSON object a
// line for every event of every slot, in the order they happened, each with the stream's schema
// version, the slot, its port, the time (UTC, to the millisecond) and a sequence number from 1.
// The schema is docs/station-events.schema.json. Lines from every slot's thread go through one
// lock, so no two lines mix and the sequence numbers follow the lines.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace trimlex::batch {

inline constexpr int kEventsSchemaVersion = 1;

class EventStream {
 public:
  // The stream to `target`: "-" for standard output, else the file, replaced (never through a
  // symlink). Nothing, with the problem, when the file cannot be written.
  static std::unique_ptr<EventStream> Open(const std::string& target, std::string& problem);
  ~EventStream();
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  // Writes the event `kind` of the slot `slot` (its name, else its number) on `port` with the
  // event's own `fields`, flushed at once so a reader sees it as it happens.
  void Emit(const std::string& kind, const std::string& slot, const std::string& port,
            nlohmann::json fields = nlohmann::json::object());

 private:
  EventStream(std::FILE* out, bool owned) : out_(out), owned_(owned) {}

  std::mutex mutex_;
  std::FILE* out_;
  bool owned_;
  int64_t seq_ = 0;
};

}  // namespace trimlex::batch
