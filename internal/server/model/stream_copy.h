// The answer's body on its way from the cloud to the agent, handed to a
// thread of its own (started by the first put) that writes it in HTTP/1.1's
// chunked coding, so the next bytes are read from the cloud while the last
// go out: what was put while the last write ran leaves as one chunk in one
// write, and a put waits while it would make the bytes not yet written
// more than `most` (an agent that reads slowly holds the cloud back).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace tulvo::model {

class StreamCopy {
 public:
  // take writes the bytes in order and is false once it can't; stop ends
  // a wait for room.
  StreamCopy(std::function<bool(std::string_view)> take, std::size_t most,
             std::stop_token stop = {});
  ~StreamCopy() { Finish({}); }
  StreamCopy(const StreamCopy&) = delete;
  StreamCopy& operator=(const StreamCopy&) = delete;

  // Adds the bytes, after waiting for room (a put larger than most waits
  // until nothing is pending); false, writing nothing more, once take
  // failed or the stop asked.
  bool Put(std::string_view bytes);
  // Writes end after all that was put (in the last chunk's write when it
  // fits) and ends the thread, waiting until they went out or a write
  // failed. True when no write failed.
  bool Finish(std::string_view end);

 private:
  void run();

  std::function<bool(std::string_view)> take_;
  const std::size_t most_;
  std::stop_token stop_;
  std::mutex mu_;
  std::condition_variable_any room_, ready_;
  // Put and not yet taken, after room for its chunk's size line; empty
  // when there is none.
  std::string pending_;
  std::string end_;
  bool done_ = false;
  bool failed_ = false;
  std::thread taker_;  // last: it uses the fields above
};

}  // namespace tulvo::model
