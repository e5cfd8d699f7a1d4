/*
 * Runs an agent program as a child process and exchanges JSON-RPC messages with it, one per line,
 * over its standard input and output. Start launches a thread that spawns the program and waits
 * for its end, then one that reads its output. A request registers a Wait, sends its line and
 * sleeps until the reader delivers the answer or the program dies; requests from the agent are
 * queued for worker threads. mu_ guards the waits and the end state, jmu_ the queue, wmu_ the
 * writing. Each thread holds a shared pointer, so the connection outlives them.
 */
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

// Shared by the request and whoever answers it, so the entry can leave waits_ before the request
// has woken to read the answer. The field is written and tested under mu_.
struct AcpConn::Wait {
  std::optional<RpcAnswer> answer;
};

AcpConn::AcpConn(runs::AgentSpec spec, Asker* asker, size_t maxLine)
    : spec_(std::move(spec)), asker_(asker), maxLine_(maxLine) {}

AcpConn::~AcpConn() = default;

namespace {

// Reads errno, so it has to come straight after the call that failed.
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
  // The agent's own variables are set last, after the ones the editor provides.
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
  // True only when a folder was made, so one that already exists keeps its permissions.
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
  // The child's ends are closed here once it has its own. If this process kept the writing end of
  // the output, the reader would never see the end of file.
  childIn.reset();
  childOut.reset();
  c->cmd_.in = c->cmd_.out = -1;
  if (!st) return errs::Error(fmt::format("the agent did not start: {}", st.error().message()));
  // The reader has to run before the first request, because it is what delivers the answer.
  std::thread([c] { c->read(); }).detach();

  errs::Result<nlohmann::json> init =
      c->request({.method = "initialize", .params = InitializeParams(), .limit = limits.start});
  std::optional<Caps> caps;
  if (init) caps = ReadCaps(*init);
  // No answer and an answer that does not decode end the same way: the program is killed, and the
  // threads let go of the connection as they finish.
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
  // Comes before the promise is kept, so a Kill after Start's wait finds the tree already told.
  if (st) tree_.Started();
  started->set_value(st);
  if (!st) return;
  (void)osproc::Wait(cmd_);
  tree_.Kill();
  log_.reset();
  {
    std::lock_guard lock(mu_);
    // Set in the same locked step that fails the open requests. A request that registers later is
    // not in that loop, but finds dead_ in its own.
    dead_ = true;
    const std::string why = ended_.empty() ? "the agent stopped" : ended_;
    for (auto& [id, w] : waits_)
      if (!w->answer) w->answer = RpcAnswer{.Error = RpcErr{-32000, why}};
    waits_.clear();
  }
  cv_.notify_all();
  {
    std::lock_guard lock(jmu_);
    // Wakes the idle workers for good; they test this under jmu_ before they wait.
    jobsEnd_ = true;
  }
  jcv_.notify_all();
}

errs::Status AcpConn::send(const nlohmann::json& msg) {
  // Text that is not valid UTF-8 gets replacement characters instead of an exception. Without
  // indentation the dump has no raw line break, so one message stays one line.
  std::string line = msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  line += '\n';
  // Held until the whole line is out, as a send may take only part of it and another thread's line
  // must not land in between.
  std::lock_guard lock(wmu_);
  if (closed_) return errs::Error(errs::Kind::io, "the agent's input is closed");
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
    // Registered before the message is sent, since the reader may have the answer before send
    // returns.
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
  // Made before mu_ is locked below: with a stop already requested the callback runs at once in
  // this thread, and it takes mu_ itself. At the end the lock goes first, so a callback still
  // running can finish.
  std::stop_callback onStop(call.stop, [this] {
    std::lock_guard lock(mu_);
    cv_.notify_all();
  });
  std::unique_lock lock(mu_);
  while (!w->answer) {
    if (dead_) {
      waits_.erase(id);
      return errs::Error(errs::Kind::io, ended_.empty() ? "the agent stopped" : ended_);
    }
    const auto now = clock::now();
    if (deadline && now >= *deadline) {
      waits_.erase(id);
      return errs::Error(errs::Kind::deadline, fmt::format("no answer to {} in {}", call.method,
                                                           osproc::elapsedText(call.limit)));
    }
    // A stop does not end the wait but starts the grace period once, in which an answer still
    // counts. With a limit of 30 s, a stop after 10 s and a grace of 5 s, the wait ends at 15 s.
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
  bool flood = false;
  char chunk[1 << 16];
  for (;;) {
    ssize_t n = ::read(out_.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = std::error_code(errno, std::generic_category()).message();
      break;
    }
    if (n == 0) {
      // A program may end without a last line break, so what is left is still taken as a line.
      if (!buf.empty() && buf.size() <= maxLine_) {
        if (buf.back() == '\r') buf.pop_back();
        (void)take(buf);
      }
      break;
    }
    buf.append(chunk, size_t(n));
    size_t start = 0;
    for (size_t nl; !flood && failure.empty() && (nl = buf.find('\n', start)) != std::string::npos;
         start = nl + 1) {
      std::string_view line(buf.data() + start, nl - start);
      if (line.size() > maxLine_) failure = fmt::format("a line longer than {} bytes", maxLine_);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (failure.empty()) flood = !take(line);
    }
    if (flood || !failure.empty()) break;
    // Only the unfinished line is kept. Tested against the limit below, it holds the buffer to
    // maxLine_ plus one chunk even if no line break ever comes.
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

// Returns false only when the agent has sent too much and reading must stop. JSON that is not a
// message Decode accepts is dropped without being counted.
bool AcpConn::take(std::string_view line) {
  auto msg = jsonform::parse(line);
  if (msg) {
    auto in = Decode(*msg);
    return !in || deliver(*in, line.size());
  }
  // Skipped unanswered: an answer could not name the request anyway. The
  // log hears of the first of a while and of how many followed.
  const auto now = std::chrono::steady_clock::now();
  // The window opens with the first bad line and is tested only when another arrives. After five
  // bad lines, the next one past the window first logs "4 more", then starts a new count.
  if (unread_ > 0 && now - unreadSince_ >= kUnreadWindow) {
    if (unread_ > 1)
      logtail::Logf("agent {}: {} more lines that do not read were skipped", spec_.id, unread_ - 1);
    unread_ = 0;
  }
  if (unread_++ == 0) {
    unreadSince_ = now;
    logtail::Logf("agent {}: a line that does not read was skipped: {}", spec_.id,
                  msg.error().message());
  }
  if (unread_ > kUnreadLines) {
    flooded(fmt::format("more than {} lines that do not read in {}", kUnreadLines,
                        osproc::elapsedText(kUnreadWindow)));
    return false;
  }
  return true;
}

bool AcpConn::deliver(const Incoming& in, size_t bytes) {
  if (in.fromAgent()) {
    if (in.method == "session/update") {
      const nlohmann::json& p = in.params;
      if (!p.is_object() || !p.contains("sessionId") || !p["sessionId"].is_string()) return true;
      UpdateHandler handler;
      {
        std::lock_guard lock(mu_);
        auto it = binds_.find(p["sessionId"].get<std::string>());
        if (it == binds_.end()) return true;
        // Copied so that it runs without mu_. It runs on the reader thread, which keeps updates in
        // order, but a handler that waits for a request here would hold up the very answer it
        // needs.
        handler = it->second;
      }
      handler(p.value("update", nlohmann::json()));
    } else if (!in.id.is_null() && !queue(in, bytes)) {
      flooded(fmt::format("more than {} requests or {} MiB of them waited for an answer",
                          kWaitingRequests, kWaitingBytes >> 20));
      return false;
    }
    return true;
  }
  std::shared_ptr<Wait> w;
  {
    std::lock_guard lock(mu_);
    auto it = waits_.find(in.id.get<int64_t>());
    // The request has given up already, so its late answer is dropped.
    if (it == waits_.end()) return true;
    w = std::move(it->second);
    waits_.erase(it);
    w->answer = RpcAnswer{.Result = in.result, .Error = in.error};
  }
  cv_.notify_all();
  return true;
}

bool AcpConn::queue(const Incoming& in, size_t bytes) {
  bool start = false;
  {
    std::lock_guard lock(jmu_);
    // The byte limit applies only when something is waiting, so a single request larger than it
    // still gets in.
    if (jobs_.size() >= kWaitingRequests || (!jobs_.empty() && jobBytes_ + bytes > kWaitingBytes))
      return false;
    jobs_.push_back({.id = in.id, .method = in.method, .params = in.params, .bytes = bytes});
    jobBytes_ += bytes;
    // Each idle worker takes one of the waiting requests.
    if (jobs_.size() > idle_ && workers_ < kAnswerWorkers) {
      // Counted here rather than in the new thread, which may start late; otherwise the next
      // request could start a worker too many.
      ++workers_;
      start = true;
    }
  }
  if (start)
    std::thread([self = shared_from_this()] { self->work(); }).detach();
  else
    jcv_.notify_one();
  return true;
}

void AcpConn::work() {
  // A worker stays until the program ends, so a busy agent never makes
  // threads come and go.
  std::unique_lock lock(jmu_);
  for (;;) {
    ++idle_;
    jcv_.wait(lock, [this] { return !jobs_.empty() || closed_ || jobsEnd_; });
    --idle_;
    if (closed_ || jobsEnd_) {
      // An ended program hears no answers.
      jobs_.clear();
      jobBytes_ = 0;
      --workers_;
      return;
    }
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    jobBytes_ -= job.bytes;
    // Unlocked while answering, since a permission question can take long and the reader must be
    // able to queue more meanwhile.
    lock.unlock();
    answer(std::move(job.id), std::move(job.method), std::move(job.params));
    lock.lock();
  }
}

// Only records the reason. The false that take and deliver then return makes the reader stop and
// call Kill, and waiter gives the reason to the open requests. The first reason stays.
void AcpConn::flooded(std::string detail) {
  logtail::Logf("agent {}: {}: it was stopped", spec_.id, detail);
  {
    std::lock_guard lock(mu_);
    if (ended_.empty()) ended_ = kErrFlooded;
  }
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

// May be called again and from several threads; without a started program it does nothing. Open
// requests do not fail here but when waiter sees the end and sets dead_.
void AcpConn::Kill() {
  if (cmd_.pid == 0) return;
  // Shut down rather than closed: a write under way, which a program that
  // does not read holds up with wmu_, then fails at once. The descriptor
  // stays open, so no other file can take its number meanwhile.
  if (!closed_.exchange(true)) ::shutdown(in_.get(), SHUT_RDWR);
  {
    // Taken, so that no worker misses the news between its test and its wait.
    std::lock_guard lock(jmu_);
  }
  jcv_.notify_all();
  tree_.Kill();
}

bool AcpConn::Dead() {
  std::lock_guard lock(mu_);
  return dead_;
}

// True when the program ended within d, at once if it already had.
bool AcpConn::WaitDead(std::chrono::milliseconds d) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, d, [this] { return dead_; });
}

// Has no time limit, so it relies on waiter setting dead_. After a failed start that never
// happens, but Start then hands out no connection.
void AcpConn::WaitDead() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return dead_; });
}

}  // namespace tulvo::acp
