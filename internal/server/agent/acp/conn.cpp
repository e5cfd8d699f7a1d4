#include "internal/server/agent/acp/conn.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "internal/jsonform/bounded.h"
#include "internal/logtail/log.h"
#include "internal/osproc/run.h"
#include "internal/server/agent/acp/env.h"

namespace tulvo::acp {

namespace fs = std::filesystem;

struct AcpConn::Wait {
  std::optional<RpcAnswer> answer;
};

AcpConn::AcpConn(runs::AgentSpec spec, Asker* asker, size_t maxLine)
    : spec_(std::move(spec)), asker_(asker), maxLine_(maxLine) {}

AcpConn::~AcpConn() = default;

namespace {

errs::Error sysError(std::string op, std::string path) {
  return errs::Error::System(std::move(op), std::move(path),
                             std::error_code(errno, std::generic_category()));
}

std::vector<std::string> programEnv(const runs::AgentSpec& spec, const Place& place) {
  std::vector<std::string> env = InheritedEnv();
  SetVar(env, "TULVO_URL", place.url);
  SetVar(env, "TULVO_CLIENT", place.client);
  SetVar(env, "TULVO_TOKEN", ShellToken(place));
  if (!place.project.empty()) {
    SetVar(env, "TULVO_PROJECT_ID", place.project);
    SetVar(env, "TULVO_SESSIONS", (fs::path(place.dir) / "sessions.json").string());
  }
  for (const auto& [name, value] : spec.env) SetVar(env, name, value);
  return env;
}

}  // namespace

errs::Result<std::shared_ptr<AcpConn>> AcpConn::Start(const runs::AgentSpec& spec,
                                                      const Place& place, const Limits& limits,
                                                      Asker* asker) {
  if (spec.command == "node" && place.nodeNotReady && place.nodeNotReady())
    return errs::Error(errs::Kind::refused, "the agent is getting ready");
  std::shared_ptr<AcpConn> c(new AcpConn(spec, asker, limits.maxLine));
  c->cmd_.program = spec.command;
  c->cmd_.args = spec.args;
  c->cmd_.env = programEnv(spec, place);

  std::error_code ec;
  if (fs::create_directories(place.dir, ec)) fs::permissions(place.dir, fs::perms(0755), ec);
  c->cmd_.dir = place.dir;
  const std::string logPath = (fs::path(place.dir) / (spec.id + ".log")).string();
  c->log_.reset(::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  c->cmd_.err = c->log_.get();  // -1, /dev/null, when it could not be opened

  // Standard input is a socket: a write to a program that has gone fails
  // rather than raising SIGPIPE in the backend.
  int in[2], out[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0)
    return sysError("pipe", spec.id);
  c->in_.reset(in[0]);
  osproc::Fd childIn(in[1]);
  if (::pipe2(out, O_CLOEXEC) != 0) return sysError("pipe", spec.id);
  c->out_.reset(out[0]);
  osproc::Fd childOut(out[1]);
  c->cmd_.in = childIn.get();
  c->cmd_.out = childOut.get();

  // The program dies with the thread that started it, so the waiter, which
  // lives as long as the program, starts it.
  auto started = std::make_shared<std::promise<errs::Status>>();
  std::future<errs::Status> done = started->get_future();
  std::thread([c, started] { c->waiter(started); }).detach();
  errs::Status st = done.get();
  childIn.reset();
  childOut.reset();
  c->cmd_.in = c->cmd_.out = -1;
  if (!st) return errs::Error(fmt::format("the agent did not start: {}", st.error().message()));
  std::thread([c] { c->read(); }).detach();

  errs::Result<nlohmann::json> init =
      c->request({.method = "initialize", .params = InitializeParams(), .limit = limits.start});
  std::optional<Caps> caps;
  if (init) caps = ReadCaps(*init);
  if (!caps) {
    c->Kill();
    return errs::Error(
        fmt::format("the agent did not answer: {}",
                    init ? "its initialize answer does not decode" : init.error().message()));
  }
  c->caps_ = *caps;
  return c;
}

void AcpConn::waiter(std::shared_ptr<std::promise<errs::Status>> started) {
  errs::Status st = osproc::Start(cmd_);
  if (st) tree_.Started();
  started->set_value(st);
  if (!st) return;
  (void)osproc::Wait(cmd_);
  tree_.Kill();
  log_.reset();
  {
    std::lock_guard lock(mu_);
    dead_ = true;
    for (auto& [id, w] : waits_)
      if (!w->answer) w->answer = RpcAnswer{.Error = RpcErr{-32000, "the agent stopped"}};
    waits_.clear();
  }
  cv_.notify_all();
}

errs::Status AcpConn::send(const nlohmann::json& msg) {
  std::string line = msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  line += '\n';
  std::lock_guard lock(wmu_);
  if (!in_) return errs::Error(errs::Kind::io, "the agent's input is closed");
  for (size_t done = 0; done < line.size();) {
    ssize_t n = ::send(in_.get(), line.data() + done, line.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return sysError("write", "the agent's input");
    done += size_t(n);
  }
  return {};
}

errs::Result<nlohmann::json> AcpConn::request(const Call& call) {
  using clock = std::chrono::steady_clock;
  const int64_t id = ++next_;
  auto w = std::make_shared<Wait>();
  {
    std::lock_guard lock(mu_);
    waits_[id] = w;
  }
  if (errs::Status st =
          send({{"jsonrpc", "2.0"}, {"id", id}, {"method", call.method}, {"params", call.params}});
      !st) {
    std::lock_guard lock(mu_);
    waits_.erase(id);
    return st.error();
  }
  if (call.written) call.written();

  std::optional<clock::time_point> deadline, graceEnd;
  if (call.limit.count() > 0) deadline = clock::now() + call.limit;
  std::stop_callback onStop(call.stop, [this] {
    std::lock_guard lock(mu_);
    cv_.notify_all();
  });
  std::unique_lock lock(mu_);
  while (!w->answer) {
    if (dead_) {
      waits_.erase(id);
      return errs::Error(errs::Kind::io, "the agent stopped");
    }
    const auto now = clock::now();
    if (deadline && now >= *deadline) {
      waits_.erase(id);
      return errs::Error(errs::Kind::deadline, fmt::format("no answer to {} in {}", call.method,
                                                           osproc::elapsedText(call.limit)));
    }
    if (!graceEnd && call.stop.stop_requested()) graceEnd = now + call.grace;
    if (graceEnd && now >= *graceEnd) {
      waits_.erase(id);
      return errs::Error(errs::Kind::cancelled, std::string(kErrGaveUp));
    }
    std::optional<clock::time_point> wake = deadline;
    if (graceEnd && (!wake || *graceEnd < *wake)) wake = graceEnd;
    if (wake)
      cv_.wait_until(lock, *wake);
    else
      cv_.wait(lock);
  }
  RpcAnswer a = std::move(*w->answer);
  lock.unlock();
  if (a.Error) {
    errs::Error err(ErrorText(*a.Error));
    if (AuthRequired(*a.Error)) return errs::WithReason(std::move(err), std::string(kAuthRequired));
    return err;
  }
  return std::move(a.Result);
}

void AcpConn::read() {
  std::string buf;
  std::string failure;
  char chunk[1 << 16];
  for (;;) {
    ssize_t n = ::read(out_.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = std::error_code(errno, std::generic_category()).message();
      break;
    }
    if (n == 0) {
      if (!buf.empty() && buf.size() <= maxLine_) {
        if (buf.back() == '\r') buf.pop_back();
        take(buf);
      }
      break;
    }
    buf.append(chunk, size_t(n));
    size_t start = 0;
    for (size_t nl; failure.empty() && (nl = buf.find('\n', start)) != std::string::npos;
         start = nl + 1) {
      std::string_view line(buf.data() + start, nl - start);
      if (line.size() > maxLine_) failure = fmt::format("a line longer than {} bytes", maxLine_);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (failure.empty()) take(line);
    }
    if (!failure.empty()) break;
    buf.erase(0, start);
    if (buf.size() > maxLine_) {
      failure = fmt::format("a line longer than {} bytes", maxLine_);
      break;
    }
  }
  if (!failure.empty()) logtail::Logf("agent {}: {}", spec_.id, failure);
  // Nothing more is read, so nothing the program says could answer a request:
  // end it, and its requests fail at once.
  Kill();
}

void AcpConn::take(std::string_view line) {
  auto msg = jsonform::parse(line);
  if (!msg) {
    // As the ACP peers do: the line may have been a request, so it is
    // answered, off the reading thread as every answer is.
    logtail::Logf("agent {}: a line that does not read: {}", spec_.id, msg.error().message());
    std::thread([self = shared_from_this(),
                 err = ErrorAnswer(nullptr, -32700, "Parse error: " + msg.error().message())] {
      (void)self->send(err);
    }).detach();
    return;
  }
  if (auto in = Decode(*msg)) deliver(*in);
}

void AcpConn::deliver(const Incoming& in) {
  if (in.fromAgent()) {
    if (in.method == "session/update") {
      const nlohmann::json& p = in.params;
      if (!p.is_object() || !p.contains("sessionId") || !p["sessionId"].is_string()) return;
      UpdateHandler handler;
      {
        std::lock_guard lock(mu_);
        auto it = binds_.find(p["sessionId"].get<std::string>());
        if (it == binds_.end()) return;
        handler = it->second;
      }
      handler(p.value("update", nlohmann::json()));
    } else if (!in.id.is_null()) {
      std::thread([self = shared_from_this(), id = in.id, method = in.method, params = in.params] {
        self->answer(id, method, params);
      }).detach();
    }
    return;
  }
  std::shared_ptr<Wait> w;
  {
    std::lock_guard lock(mu_);
    auto it = waits_.find(in.id.get<int64_t>());
    if (it == waits_.end()) return;
    w = std::move(it->second);
    waits_.erase(it);
    w->answer = RpcAnswer{.Result = in.result, .Error = in.error};
  }
  cv_.notify_all();
}

void AcpConn::answer(nlohmann::json id, std::string method, nlohmann::json params) {
  if (method != "session/request_permission") {
    (void)send(ErrorAnswer(id, -32601, "the editor does not offer " + method));
    return;
  }
  // With nobody to ask, nothing is chosen.
  nlohmann::json result = asker_ ? asker_->Permission(*this, params)
                                 : nlohmann::json{{"outcome", {{"outcome", "cancelled"}}}};
  (void)send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void AcpConn::Kill() {
  if (cmd_.pid == 0) return;
  {
    std::lock_guard lock(wmu_);
    in_.reset();
  }
  tree_.Kill();
}

bool AcpConn::Dead() {
  std::lock_guard lock(mu_);
  return dead_;
}

bool AcpConn::WaitDead(std::chrono::milliseconds d) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, d, [this] { return dead_; });
}

void AcpConn::WaitDead() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return dead_; });
}

}  // namespace tulvo::acp
