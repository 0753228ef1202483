#pragma once
// Blocks of serial numbers from the floor's database server. The server keeps a counter's
// numbers and hands them to the benches a block at a time; a bench keeps its blocks in its local
// log (`serial_blocks`) and reserves each chip's number from them there, so that chip work never
// waits for the server. A block is on the server, noted with the bench, before the bench keeps
// it: a bench that dies in between loses the block's numbers, and no other bench is given them.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "log/floor_server.h"

namespace trimlex::prodlog {

// Takes one block from the server the URI `uri` names and keeps it in the local log `logPath`
// as fed by that server. Bounded as every wait of the server is.
BlockAnswer TakeBlock(const std::string& logPath, const std::string& uri,
                      const BlockRequest& request);

// TakeBlock on a thread of its own, one block at a time.
class BlockTaker {
 public:
  BlockTaker(std::string logPath, std::string uri, BlockRequest request);
  // A block under way is given a second to end; past that its thread is left to end on its
  // own, and nothing it uses goes away under it.
  ~BlockTaker();
  BlockTaker(const BlockTaker&) = delete;
  BlockTaker& operator=(const BlockTaker&) = delete;

  // Starts taking a block unless one is under way.
  void Start();
  bool Busy() const;
  // The answer of the block last taken, once it is in (waiting for it); nothing taken yet: a
  // fault without a reason.
  BlockAnswer Wait();
  // The answer of a block taken since it was last given, once it is in; nothing while one is
  // under way or when it has been given already.
  std::optional<BlockAnswer> Collect();

  struct Shared;

 private:
  void Join();

  std::string logPath_, uri_;
  BlockRequest request_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace trimlex::prodlog
