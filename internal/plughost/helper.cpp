#include "internal/plughost/helper.h"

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

errs::Status Helper::Do(const std::function<errs::Status(Conn&)>& f, std::stop_token stop) {
  std::lock_guard lock(mu_);
  if (stop.stop_requested()) return errs::Error(errs::Kind::cancelled, "the request was given up");
  if (run_ && run_->owed) {
    // The answer a gone caller left is read first; a helper that gives it
    // no longer in time is stopped and this request goes to a new one.
    if (!run_->process->ReadLine(*run_->owed)) run_->dead = true;
    run_->owed.reset();
  }
  if (run_ && (run_->dead || run_->process->Ended())) run_.reset();
  if (!run_) {
    errs::Result<std::string> program = Path();
    if (!program) return program.error();
    if (program->empty())
      return errs::Error(errs::Kind::notFound,
                         fmt::format("the {} ({}) isn't installed beside the service", What, Name));
    errs::Result<std::unique_ptr<Proc>> started = start(*program);
    if (!started) return started.error();
    run_ = std::move(*started);
    ++gen_;
  }
  Conn conn(*run_, gen_, Limit);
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
