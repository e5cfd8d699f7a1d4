/*
 * Keeps one stage: a second backend process, started on a temporary copy of a project, that the
 * recorder can film without touching the real one. Stage::For returns the running stage when it
 * fits, and otherwise stops it, copies the project, starts the process and polls until it answers
 * with the copy open. An idle thread stops the stage and removes its folder when no call has come
 * for idleAfter. The stage's fields are shared between callers and that thread under mu_, and the
 * methods ending in Locked expect it to be held.
 */
#include "internal/server/agent/record/stage.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/agent/copy_project.h"
#include "internal/osproc/command.h"
#include "internal/safefile/read.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::record {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The stage's process and whether it has ended, which the reuse test reads
// while the task that waits for it writes.
struct stageProcess {
  osproc::Command cmd;
  std::atomic<bool> ended{false};
  // Has to be joined, through kill(), before the struct goes: the thread uses a plain pointer to
  // it, and destroying a thread that is still joinable ends the program.
  std::thread waiter;

  void kill() {
    // The minus sign signals the process group, so the stage's children in it go too. Once the
    // process has been waited for, its number may belong to another, hence the check.
    if (!ended.load()) ::kill(-cmd.pid, SIGKILL);
    if (waiter.joinable()) waiter.join();
  }
};

namespace {

errs::Error sysError(std::string op, const std::string& path, int err) {
  return errs::Error::System(std::move(op), path, std::error_code(err, std::generic_category()));
}

errs::Result<std::string> tempFolder() {
  std::string pattern = (fs::temp_directory_path() / "tulvo-stage-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return sysError("mkdtemp", pattern, errno);
  return pattern;
}

// A port the system had free a moment ago.
errs::Result<std::string> freeAddress() {
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::acceptor a(io);
  boost::system::error_code ec;
  // Port 0 lets the system choose. The acceptor closes on return, which leaves the port for the
  // stage to bind.
  asio::ip::tcp::endpoint at(asio::ip::make_address("127.0.0.1"), 0);
  a.open(at.protocol(), ec);
  if (!ec) a.bind(at, ec);
  if (!ec) a.listen(1, ec);
  if (ec) return errs::Error("listen tcp 127.0.0.1:0: " + ec.message());
  const auto got = a.local_endpoint(ec);
  if (ec) return errs::Error("listen tcp 127.0.0.1:0: " + ec.message());
  return fmt::format("127.0.0.1:{}", got.port());
}

// The token of host.json when the stage process wrote it.
std::string tokenOf(const std::string& app, int pid) {
  auto bytes = safefile::Read(app + "/host.json", safefile::kSettingsLimit);
  if (!bytes) return "";
  auto j = nlohmann::json::parse(*bytes, nullptr, false);
  // A file that is missing, half written or from another process gives an empty token, which the
  // polling in For takes as "not yet". Comparing the pid ties the token to the process just
  // started.
  if (!j.is_object() || !j.contains("pid") || !j["pid"].is_number_integer() ||
      j["pid"].get<int64_t>() != pid || !j.contains("token") || !j["token"].is_string())
    return "";
  return j["token"].get<std::string>();
}

// Whether the stage answers GET /api/app with its copy open.
bool opened(const std::string& address, const std::string& token) {
  namespace asio = boost::asio;
  namespace http = boost::beast::http;
  const auto colon = address.rfind(':');
  try {
    asio::io_context io;
    boost::beast::tcp_stream stream(io);
    stream.expires_after(2s);
    stream.connect({asio::ip::make_address(address.substr(0, colon)),
                    uint16_t(std::stoi(address.substr(colon + 1)))});
    http::request<http::empty_body> req{http::verb::get, "/api/app", 11};
    req.set(http::field::host, address);
    req.set(http::field::authorization, "Bearer " + token);
    http::write(stream, req);
    boost::beast::flat_buffer buf;
    http::response_parser<http::string_body> parser;
    parser.body_limit(8 << 20);
    http::read(stream, buf, parser);
    if (parser.get().result_int() != 200) return false;
    auto j = nlohmann::json::parse(parser.get().body(), nullptr, false);
    // A 200 alone is not enough: project stays null until a project is open.
    return j.is_object() && j.contains("project") && !j["project"].is_null();
  } catch (const std::exception&) {
    return false;
  }
}

std::string ownProgram() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).string();
}

}  // namespace

std::string Tail(std::string_view text) {
  std::string t = textfmt::TrimSpace(text);
  // Counts bytes and keeps the end, where a failing program's last words are: 1000 bytes become
  // "…" and the last 400.
  if (t.size() > 400) t = "…" + t.substr(t.size() - 400);
  return t;
}

Stage::Stage() : idle_([this](std::stop_token stop) { idleLoop(stop); }) {}

Stage::~Stage() {
  // Stop and join before taking mu_. The idle thread needs mu_ to come out of its wait, so joining
  // it with the lock held would hang.
  idle_.request_stop();
  idle_.join();
  std::lock_guard lock(mu_);
  stopLocked();
}

Stage& TheStage() {
  static Stage* stage = new Stage;  // never freed: the process's end stops it by -parent
  return *stage;
}

std::string Stage::Dir() {
  std::lock_guard lock(mu_);
  return dir_;
}

int Stage::Pid() {
  std::lock_guard lock(mu_);
  return cmd_ ? cmd_->cmd.pid : 0;
}

void Stage::stopLocked() {
  // kill() returns after the process has ended, so nothing of it is still writing when the folder
  // is removed. With no stage running this does nothing, which lets For call it without asking.
  if (cmd_) cmd_->kill();
  if (!dir_.empty()) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  cmd_.reset();
  project_.clear();
  dir_.clear();
  url_.clear();
  token_.clear();
}

void Stage::restartIdleLocked() {
  idleAt_ = std::chrono::steady_clock::now() + idleAfter;
  armed_ = true;
  cv_.notify_all();
}

void Stage::idleLoop(std::stop_token stop) {
  std::unique_lock lock(mu_);
  while (!stop.stop_requested()) {
    // Sleeps until a stage is in use, then until its deadline. A call to For moves idleAt_, which
    // ends the second wait with true and starts the round again with the new time. False means the
    // deadline passed or a stop was asked for, so that is checked before the stage is stopped.
    if (!cv_.wait(lock, stop, [this] { return armed_; })) break;
    const auto at = idleAt_;
    if (cv_.wait_until(lock, stop, at, [&] { return idleAt_ != at; })) continue;
    if (stop.stop_requested()) break;
    armed_ = false;
    stopLocked();
  }
}

errs::Result<StageAt> Stage::For(const server::Server& s, const std::string& project, bool fresh) {
  std::lock_guard lock(mu_);
  // A reused stage keeps its copy as earlier steps left it; fresh asks for a new copy of the
  // project.
  if (cmd_ && !cmd_->ended.load() && project_ == project && !fresh) {
    restartIdleLocked();
    return StageAt{url_, token_};
  }
  // The old stage goes before the new one is tried, and the fields are set at the very end, so a
  // failure below leaves no stage and not a half-made one.
  stopLocked();
  const server::Host& h = *s.host;
  if (h.Node.empty()) return errs::Error("recording needs Node (the editor's -agent-cmd)");

  auto dir = tempFolder();
  if (!dir) return dir.error();
  // For the exits from here on: the folder is not in dir_ yet, so stopLocked would not remove it.
  auto fail = [&](errs::Error e) -> errs::Result<StageAt> {
    std::error_code ec;
    fs::remove_all(*dir, ec);
    return e;
  };
  const std::string copy = (fs::path(*dir) / fs::path(project).filename()).string();
  if (auto copied = agent::CopyProject(project, copy); !copied)
    return fail(errs::Error("the project could not be copied for recording: " +
                            copied.error().message()));
  auto address = freeAddress();
  if (!address) return fail(address.error());
  const std::string exe = program.empty() ? ownProgram() : program;
  if (exe.empty()) return fail(errs::Error("the backend's own program cannot be found"));

  const std::string app = *dir + "/app";
  auto proc = std::make_shared<stageProcess>();
  osproc::Command& cmd = proc->cmd;
  cmd.program = exe;
  cmd.args = {"-addr",   *address,  "-data",   app,      "-projects",
              *dir + "/projects",   "-open",   copy,     "-python",
              h.Python, "-client",  h.Client, "-parent", std::to_string(::getpid())};
  if (!h.Dist.empty()) cmd.args.insert(cmd.args.end(), {"-dist", h.Dist});
  if (!h.Node.empty() && !h.AgentScript.empty())
    cmd.args.insert(cmd.args.end(), {"-agent-cmd", h.Node, "-agent-script", h.AgentScript});
  std::vector<std::string> env;
  // Drops an inherited TULVO_STAGE, so the list has exactly one entry for it.
  for (char** e = environ; e && *e; ++e)
    if (!std::string_view(*e).starts_with("TULVO_STAGE=")) env.emplace_back(*e);
  env.emplace_back("TULVO_STAGE=1");
  cmd.env = std::move(env);
  const std::string logPath = *dir + "/stage.log";
  const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (log < 0) return fail(sysError("open", logPath, errno));
  cmd.out = log;
  cmd.err = log;
  cmd.settings.outlive = true;  // it lives past the request that started it
  const errs::Status started = osproc::Start(cmd);
  ::close(log);
  if (!started) return fail(started.error());
  proc->waiter = std::thread([p = proc.get()] {
    (void)osproc::Wait(p->cmd);
    p->ended.store(true);
  });

  std::string token;
  bool ready = false;
  for (int i = 0; i < attempts && !ready; ++i) {
    // The token is kept once read, and later rounds go on asking until the copy is open.
    if (std::string t = tokenOf(app, cmd.pid); !t.empty()) token = t;
    if (!token.empty() && opened(*address, token)) ready = true;
    else std::this_thread::sleep_for(attemptPause);
  }
  if (!ready) {
    // Order matters: the process is ended first so that its log is complete, and the log is read
    // before fail removes the folder it lies in.
    proc->kill();
    auto said = safefile::Read(logPath);
    return fail(errs::Error("the recording stage did not start: " + Tail(said ? *said : "")));
  }
  project_ = project;
  dir_ = *dir;
  url_ = "http://" + *address;
  token_ = token;
  cmd_ = std::move(proc);
  restartIdleLocked();
  return StageAt{url_, token_};
}

}  // namespace tulvo::record
