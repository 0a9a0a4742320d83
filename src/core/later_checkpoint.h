#pragma once
// Checkpoints of a database in write-ahead-log mode run on a thread of their own, after the
// caller has answered: a commit that put the pages of a whole database into the log (a restore)
// answers without waiting for them to be copied into the file, and the next writer does not pay
// for the copy either. A passive checkpoint takes no lock that readers or writers wait for: it
// copies what no reader still needs and leaves the rest of the log to a later checkpoint. An
// unfinished checkpoint never harms the file: the log keeps every page until the file holds it.
#include <mutex>
#include <thread>

#include "core/local_database.h"

namespace ostrabel {

class LaterCheckpoints {
 public:
  LaterCheckpoints() = default;
  ~LaterCheckpoints();  // wait()
  LaterCheckpoints(const LaterCheckpoints&) = delete;
  LaterCheckpoints& operator=(const LaterCheckpoints&) = delete;

  // Takes the connection over: once the checkpoint started before has ended, checkpoints the
  // connection's database (passive) on another thread and closes it. Here, before answering,
  // when no thread can be had.
  void start(Database connection);

  // Returns once every checkpoint started before has ended.
  void wait();

 private:
  std::mutex mutex_;
  std::thread running_;
};

}  // namespace ostrabel
