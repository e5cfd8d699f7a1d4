// The client of a plug-in host program: it finds the program, starts it,
// greets it with hello, runs one exchange at a time in each process it
// started, notices a death and starts another, a generation higher, on the
// next use. A few processes run side by side, so that a plug-in that hangs
// holds up only the exchange that called it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/plughost/answer.h"
#include "internal/plughost/process.h"
#include "internal/plughost/shared_file.h"

namespace tulvo::plughost {

// The plug-in hosts' texts for a failed exchange.
inline constexpr std::string_view stoppedText = "the plug-in host stopped";
inline constexpr std::string_view crashedText =
    "the plug-in host stopped: a plug-in may have crashed it";

// One started helper process with its shared file (the process is closed
// before its file is deleted).
struct Proc {
  SharedFile shm;
  std::unique_ptr<Process> process;
  int64_t gen = 0;    // counted up for each process the Helper started
  bool dead = false;  // a write, a read or an answer in time failed
  // The deadline of a request whose caller went before its answer came.
  // The process serves no call until that answer is ready; a later take
  // then reads it, drops it and hands the process out again. One past the
  // deadline is stopped, and one still owing may be stopped for a new
  // process when every place is taken.
  std::optional<Deadline> owed;
};

// A connection to a live helper process, valid while the function given to
// Do runs.
class Conn {
 public:
  Conn(Proc& proc, int64_t gen, std::chrono::nanoseconds limit)
      : Gen(gen), proc_(proc), limit_(limit) {}

  // The generation of the connection's process: what a caller caches of a
  // process's answers is keyed by it. No two processes share one.
  const int64_t Gen;

  // One exchange: the request as one JSON line, the answer line decoded
  // into answer, which must be an object. A failed write or read, or no
  // answer within the limit (the Helper's unless given), marks the process
  // dead (an unanswered one is killed); a bad answer line leaves it live.
  // A stop asked for on stop while the answer is awaited fails the
  // exchange as cancelled at once and leaves the process owing the answer
  // (Proc::owed); later Asks in this Do fail cancelled without writing.
  errs::Status Ask(const nlohmann::json& request, nlohmann::json& answer,
                   std::optional<std::chrono::nanoseconds> limit = std::nullopt,
                   std::stop_token stop = {});

  // The process's shared file, grown to at least size bytes.
  errs::Result<SharedFile*> Shared(uint64_t size);

 private:
  Proc& proc_;
  std::chrono::nanoseconds limit_;
};

class Helper {
 public:
  // The program's base name, also the prefix of its shared files.
  std::string Name;
  // The variable that may name the program file.
  std::string Env;
  // The lowest protocol number accepted from the helper.
  int64_t Protocol = 1;
  // Words for the helper in messages.
  std::string What;
  // How long one answer may take, hello included.
  std::chrono::nanoseconds Limit = PlugInLimit;
  // How many processes may run at once.
  size_t Most = MostProcesses();
  // How long a call that finds every process taken waits for an answer a
  // gone caller left before that process is stopped for a new one.
  std::chrono::nanoseconds OwedGrace = std::chrono::seconds(1);
  // The most bytes a process's shared file keeps once its call is over; a
  // longer one is cut back to this, and grows again when a call asks.
  uint64_t KeepShared = uint64_t(256) << 20;

  Helper(std::string name, std::string env, int64_t protocol, std::string what)
      : Name(std::move(name)), Env(std::move(env)), Protocol(protocol), What(std::move(what)) {}
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  // The program file to start, or empty text when there is none.
  errs::Result<std::string> Path() const;

  // Runs f with a connection to a live helper process that no other Do is
  // using, and f's result is returned. An idle process is taken first; when
  // all are busy another is started while fewer than Most run. A process
  // whose caller went before its answer came serves again once the answer
  // has come and been read; when all Most are busy or owe one, the call
  // waits up to OwedGrace for an answer or a process given back, then the
  // one that owes the oldest is stopped and another started in its place,
  // so no call waits long on an answer no one wants. Only with all Most in
  // use does a call wait for one to be free. A caller that asks to stop before it has a
  // process is answered cancelled, and starts none.
  errs::Status Do(const std::function<errs::Status(Conn&)>& f, std::stop_token stop = {});

  // Two to four, by the machine's cores.
  static size_t MostProcesses();

 private:
  // A place for one process, held by at most one Do.
  struct Slot {
    std::unique_ptr<Proc> proc;  // none while its Do starts one
    bool busy = false;
  };

  errs::Result<Slot*> take(std::stop_token stop);
  void give(Slot* slot);
  errs::Result<std::unique_ptr<Proc>> start(const std::string& program);

  std::mutex mu_;
  std::condition_variable_any freed_;
  uint64_t gives_ = 0;  // counts the slots given back, for the waiters
  std::vector<std::unique_ptr<Slot>> slots_;
  int64_t gen_ = 0;
};

// What a helper says to hello.
struct Hello {
  bool ok = false;
  std::string error;
  int64_t protocol = 0;
};

// Hello's answer read from its object: a missing key keeps its zero value,
// a key of the wrong type fails.
errs::Result<Hello> ReadHello(const nlohmann::json& answer);

// Encodes a request as one compact JSON line; text that is not UTF-8 fails.
errs::Result<std::string> RequestLine(const nlohmann::json& request);

}  // namespace tulvo::plughost
