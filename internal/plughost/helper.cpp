#include "internal/plughost/helper.h"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "internal/plughost/program.h"

namespace tulvo::plughost {

errs::Result<std::string> RequestLine(const nlohmann::json& request) {
  try {
    return request.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception& e) {
    return errs::Error(errs::Kind::invalid,
                       fmt::format("the request can't be encoded: {}", e.what()));
  }
}

errs::Result<Hello> ReadHello(const nlohmann::json& answer) {
  errs::Result<Said> said = ReadSaid(answer, "the answer");
  if (!said) return said.error();
  Hello hello{.ok = said->ok, .error = std::move(said->error)};
  if (errs::Status st = ReadWhole(answer, "protocol", "the answer", hello.protocol); !st)
    return st.error();
  return hello;
}

errs::Status Conn::Ask(const nlohmann::json& request, nlohmann::json& answer,
                       std::optional<std::chrono::nanoseconds> limit, std::stop_token stop) {
  errs::Result<std::string> line = RequestLine(request);
  if (!line) return line.error();
  // An earlier exchange of this Do failed: the process is not asked again.
  if (proc_.dead) return errs::Error(errs::Kind::io, std::string(stoppedText));
  if (proc_.owed) return errs::Error(errs::Kind::cancelled, "the request was given up");
  const Deadline deadline = Deadline::After(limit.value_or(limit_));
  if (errs::Status wrote = proc_.process->WriteLine(*line, deadline); !wrote) {
    proc_.dead = true;
    if (wrote.error().kind() == errs::Kind::deadline) return wrote.error();
    return errs::Error(errs::Kind::io, std::string(stoppedText));
  }
  errs::Result<std::string> got = proc_.process->ReadLine(deadline, stop);
  if (!got && got.error().kind() == errs::Kind::cancelled) {
    proc_.owed = deadline;
    return got.error();
  }
  if (!got) {
    proc_.dead = true;
    if (got.error().kind() == errs::Kind::deadline) return got.error();
    return errs::Error(errs::Kind::io, std::string(crashedText));
  }
  errs::Result<nlohmann::json> decoded = AnswerOf(*got, "the plug-in host");
  if (!decoded) return decoded.error();
  answer = std::move(*decoded);
  return {};
}

errs::Result<SharedFile*> Conn::Shared(uint64_t size) {
  if (errs::Status grown = proc_.shm.Grow(size); !grown) return grown.error();
  return &proc_.shm;
}

errs::Result<std::string> Helper::Path() const { return FindProgram(Name, Env); }

size_t Helper::MostProcesses() {
  return std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 4);
}

errs::Result<Helper::Slot*> Helper::take(std::stop_token stop) {
  // Ended processes are closed after the lock is let go (declared first,
  // so destroyed last).
  std::vector<std::unique_ptr<Proc>> ended;
  // When the grace for an owed answer ends, once every place is taken.
  std::optional<std::chrono::steady_clock::time_point> graceEnd;
  std::unique_lock lock(mu_);
  while (true) {
    if (stop.stop_requested())
      return errs::Error(errs::Kind::cancelled, "the request was given up");
    Slot* owing = nullptr;
    for (auto it = slots_.begin(); it != slots_.end();) {
      Slot& slot = **it;
      if (slot.busy) {
        ++it;
        continue;
      }
      Proc& proc = *slot.proc;
      // The answer a gone caller left is taken once it has come; a helper
      // still without one past its deadline is stopped.
      if (proc.owed && proc.process->LineReady()) {
        if (!proc.process->ReadLine(*proc.owed)) proc.dead = true;
        proc.owed.reset();
      } else if (proc.owed && proc.owed->at <= std::chrono::steady_clock::now()) {
        proc.dead = true;
      }
      if (proc.dead || proc.process->Ended()) {
        ended.push_back(std::move(slot.proc));
        it = slots_.erase(it);
        continue;
      }
      if (!proc.owed) {
        slot.busy = true;
        return &slot;
      }
      if (!owing || proc.owed->at < owing->proc->owed->at) owing = &slot;
      ++it;
    }
    if (slots_.size() < std::max<size_t>(Most, 1)) {
      slots_.push_back(std::make_unique<Slot>());
      slots_.back()->busy = true;
      return slots_.back().get();
    }
    const uint64_t seen = gives_;
    if (owing) {
      // A cancelled frame's answer is often moments away, and a new process
      // costs a hello and a full scan: it is waited on briefly, looked for
      // again every few milliseconds, before its process is replaced.
      const auto now = std::chrono::steady_clock::now();
      if (!graceEnd) graceEnd = now + OwedGrace;
      if (now >= *graceEnd) {
        ended.push_back(std::move(owing->proc));
        owing->busy = true;
        return owing;
      }
      freed_.wait_until(lock, stop, std::min(*graceEnd, now + std::chrono::milliseconds(10)),
                        [&] { return gives_ != seen; });
      continue;
    }
    freed_.wait(lock, stop, [&] { return gives_ != seen; });
  }
}

void Helper::give(Slot* slot) {
  // A file grown for one big picture or long sound would pin that memory
  // for as long as its process lives. One still owed an answer is left as
  // it is: its helper may be writing into it. A failed cut only keeps it.
  if (Proc* proc = slot->proc.get(); proc && !proc->dead && !proc->owed)
    if (errs::Result<uint64_t> size = proc->shm.Size(); size && *size > KeepShared)
      (void)proc->shm.SetLength(KeepShared);
  std::unique_ptr<Proc> ended;  // closed after the lock
  {
    std::lock_guard lock(mu_);
    slot->busy = false;
    if (!slot->proc || slot->proc->dead) {
      ended = std::move(slot->proc);
      std::erase_if(slots_, [&](const std::unique_ptr<Slot>& s) { return s.get() == slot; });
    }
    ++gives_;
  }
  freed_.notify_all();
}

errs::Status Helper::Do(const std::function<errs::Status(Conn&)>& f, std::stop_token stop) {
  errs::Result<Slot*> taken = take(stop);
  if (!taken) return taken.error();
  // The slot is this call's alone until it is given back, however f ends.
  struct Giver {
    Helper& helper;
    Slot* slot;
    ~Giver() { helper.give(slot); }
  } giver{*this, *taken};
  std::unique_ptr<Proc>& run = giver.slot->proc;
  if (!run) {
    errs::Result<std::string> program = Path();
    if (!program) return program.error();
    if (program->empty())
      return errs::Error(errs::Kind::notFound,
                         fmt::format("the {} ({}) isn't installed beside the service", What, Name));
    errs::Result<std::unique_ptr<Proc>> started = start(*program);
    if (!started) return started.error();
    {
      std::lock_guard lock(mu_);
      (*started)->gen = ++gen_;
    }
    run = std::move(*started);
  }
  Conn conn(*run, run->gen, Limit);
  return f(conn);
}

errs::Result<std::unique_ptr<Proc>> Helper::start(const std::string& program) {
  errs::Result<SharedFile> shm = SharedFile::Make(Name);
  if (!shm) return shm.error();
  // A failed start deletes the shared file as shm goes.
  errs::Result<std::unique_ptr<Process>> process = Process::Start(program);
  if (!process) return process.error();
  auto proc = std::make_unique<Proc>(Proc{std::move(*shm), std::move(*process)});

  Conn hello(*proc, 0, Limit);
  nlohmann::json answer;
  errs::Status asked = hello.Ask({{"op", "hello"}}, answer);
  errs::Result<Hello> said = asked ? ReadHello(answer) : errs::Result<Hello>(asked.error());
  if (!said)
    return errs::Error(fmt::format("{} would not start: {}", Name, said.error().message()));
  if (!said->ok) return errs::Error(fmt::format("{} would not start: {}", Name, said->error));
  if (said->protocol < Protocol)
    return errs::Error(errs::Kind::refused,
                       fmt::format("{} at {} is older than this service (protocol {}, not {})",
                                   Name, program, said->protocol, Protocol));
  return proc;
}

}  // namespace tulvo::plughost
