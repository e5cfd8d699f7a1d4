/*
 * Runs the GPU helper as a child process and tries to replace it when it stops. The first Get() or
 * Why() finds the program, starts it and exchanges a hello, and the Supervisor keeps the resulting
 * engine. Requests and answers pass through ask() as single lines. When one fails in Forget(), the
 * engine is marked dead, and the next Get() starts another, within a limit on restarts. Without a
 * helper Get() returns null and Why() gives the reason.
 */
#include "internal/gpu/engine.h"

#include <cstdlib>

#include <fmt/format.h>

#include "internal/gpu/answer.h"
#include "internal/gpu/wire/records.h"
#include "internal/jsonform/record.h"
#include "internal/logtail/log.h"
#include "internal/plughost/answer.h"
#include "internal/plughost/program.h"

namespace tulvo::gpu {

// Bytes per pixel: three 8-bit channels take 3, three 16-bit channels 6, four 16-bit channels 8.
const std::map<std::string, std::uint32_t, std::less<>> Packs = {
    {"rgb24", 3}, {"rgb48le", 6}, {"rgba64le", 8}};

Engine::~Engine() { Close(); }

// Runs a second time from the destructor after died() or a failed start, so each step has to bear
// being repeated; cmd_ itself is kept.
void Engine::Close() {
  if (cmd_) cmd_->Close();
  map_.reset();
  shm_.reset();
}

bool Engine::isDead() {
  std::lock_guard lock(mu_);
  return dead_;
}

// One deadline covers both the write and the read, so a slow write leaves less time for the
// answer. On failure answer is left as it was.
errs::Status Engine::ask(std::string_view request, nlohmann::json& answer) {
  const auto deadline = plughost::Deadline::After(plughost::FrameLimit);
  if (errs::Status wrote = cmd_->WriteLine(request, deadline); !wrote) return wrote;
  errs::Result<std::string> line = cmd_->ReadLine(deadline);
  if (!line) return line.error();
  errs::Result<nlohmann::json> decoded = plughost::AnswerOf(*line, kWho);
  if (!decoded) return decoded.error();
  answer = std::move(*decoded);
  return {};
}

// Takes no lock itself: Forget() calls it with mu_ held. dead_ is not cleared here again; a new
// Engine takes this one's place.
void Engine::died(const errs::Error& why) {
  dead_ = true;
  logtail::Logf("gpu: the helper stopped ({}); frames are drawn on the CPU", why.message());
  // A result area read in place keeps its mapping.
  kept_.clear();
  Close();
}

// A failure isn't returned to the caller; it shows at the next Supervisor::Get(), which finds the
// engine dead.
void Engine::Forget(std::string_view prefix) {
  std::lock_guard lock(mu_);
  if (dead_) return;
  nlohmann::json answer;
  if (errs::Status asked =
          ask(jsonform::toJSON(gpu::Forget{.prefix = std::string(prefix)}), answer);
      !asked)
    died(asked.error());
}

errs::Result<std::unique_ptr<Engine>> start(const std::string& program) {
  errs::Result<plughost::SharedFile> shm = plughost::SharedFile::Make("tulvo-gpu");
  if (!shm) return shm.error();
  // A failed start deletes the shared file as shm goes.
  errs::Result<std::unique_ptr<plughost::Process>> cmd = plughost::Process::Start(program);
  if (!cmd) return cmd.error();
  std::unique_ptr<Engine> e(new Engine(std::move(*shm), std::move(*cmd)));

  nlohmann::json answer;
  errs::Status asked = e->ask(R"({"op":"hello"})", answer);
  errs::Result<plughost::Said> said =
      asked ? plughost::ReadSaid(answer, kWho) : errs::Result<plughost::Said>(asked.error());
  // Result has no default constructor, so info begins as an error. That placeholder is never
  // reported: if infoOf didn't run, why comes from said.
  errs::Result<gpu::Info> info = errs::Error("");
  if (said && said->ok) info = infoOf(answer);
  if (!info) {
    e->Close();
    const std::string why = !said       ? said.error().message()
                            : !said->ok ? said->error
                                        : info.error().message();
    return errs::Error(fmt::format("tulvo-gpu would not start: {}", why));
  }
  e->Info = std::move(*info);
  // A helper with a newer protocol is accepted; only a lower number is refused.
  if (e->Info.Protocol >= Protocol) return e;
  e->Close();
  return errs::Error(errs::Kind::refused,
                     fmt::format("tulvo-gpu at {} is older than this service (protocol {}, not {})",
                                 program, e->Info.Protocol, Protocol));
}

errs::Result<std::string> Helper() { return plughost::FindProgram("tulvo-gpu", "TULVO_GPU_BIN"); }

namespace {

// The helper found beside the service, started and greeted.
errs::Result<std::unique_ptr<Engine>> startHelper() {
  errs::Result<std::string> program = Helper();
  if (!program) return program.error();
  if (program->empty())
    return errs::Error("the GPU helper (tulvo-gpu) isn't installed beside the service");
  return start(*program);
}

}  // namespace

FirstUse firstUse() {
  if (const char* off = std::getenv("TULVO_GPU"); off && std::string_view(off) == "0")
    return {nullptr, "TULVO_GPU=0 keeps frames on the CPU"};
  errs::Result<std::unique_ptr<Engine>> e = startHelper();
  if (!e) {
    logtail::Logf("gpu: {}; frames are drawn on the CPU", e.error().message());
    return {nullptr, e.error().message()};
  }
  logtail::Logf("gpu: drawing on {} ({})", (*e)->Info.Adapter, (*e)->Info.Backend);
  return {std::move(*e), ""};
}

// Called with mu_ held. decided_ is set before the attempt, so a failed first start is final and
// later calls only find its reason in why_.
void Supervisor::decide() {
  if (decided_) return;
  decided_ = true;
  FirstUse use = firstUse();
  why_ = std::move(use.why);
  if (use.engine) engines_.push_back(std::move(use.engine));
}

Engine* Supervisor::Get() {
  std::lock_guard lock(mu_);
  decide();
  // No helper from the first use: none for the run.
  if (engines_.empty()) return nullptr;
  if (Engine* e = engines_.back().get(); !e->isDead()) return e;
  return restart();
}

// Called with mu_ held, so other callers of Get() and Why() wait while a helper starts. After a
// failed start the dead engine is still the last one, and the next Get() comes here again.
Engine* Supervisor::restart() {
  if (gaveUp_) return nullptr;
  // Times are appended in order, so the expired ones are at the front; one exactly RestartWindow
  // old no longer counts.
  const auto now = now_();
  while (!restarts_.empty() && now - restarts_.front() >= RestartWindow) restarts_.pop_front();
  if (restarts_.size() >= std::size_t{MaxRestarts}) {
    gaveUp_ = true;
    why_ = fmt::format(
        "the GPU helper stopped again after {} restarts within {} minutes; frames are drawn on "
        "the CPU for the rest of the run",
        MaxRestarts, RestartWindow.count());
    logtail::Logf("gpu: {}", why_);
    return nullptr;
  }
  // A start that fails counts too, so a helper that cannot start is not tried every frame.
  restarts_.push_back(now);
  errs::Result<std::unique_ptr<Engine>> e = startHelper();
  if (!e) {
    why_ = e.error().message();
    logtail::Logf("gpu: {}; frames are drawn on the CPU", why_);
    return nullptr;
  }
  why_.clear();
  logtail::Logf("gpu: the helper was started again, drawing on {} ({})", (*e)->Info.Adapter,
                (*e)->Info.Backend);
  // Dead engines stay in the list, so pointers handed out by earlier Get() calls remain valid.
  engines_.push_back(std::move(*e));
  return engines_.back().get();
}

std::string Supervisor::Why() {
  std::lock_guard lock(mu_);
  decide();
  return why_;
}

namespace {

// Kept for the life of the process: a helper ends when the backend's exit
// closes its input.
Supervisor& supervisor() {
  static Supervisor* s = new Supervisor;
  return *s;
}

}  // namespace

Engine* Get() { return supervisor().Get(); }

std::string Why() { return supervisor().Why(); }

}  // namespace tulvo::gpu
