/*
 * Starts an agent program for one sign-in and talks newline-delimited JSON-RPC with it over a
 * socketpair and two pipes. One thread queues the program's answers and refuses its own requests,
 * another looks for sign-in addresses on standard error, and the calling thread sends initialize
 * and then authenticate, taking one queued answer after each. The process tree has to be killed
 * before the threads are joined, since both read until their pipe ends.
 */
#include "internal/server/agent/setup/acp_signin.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <re2/re2.h>
#include <nlohmann/json.hpp>

#include "internal/jsonform/bounded.h"
#include "internal/osproc/command.h"
#include "internal/osproc/tree.h"
#include "internal/server/agent/acp/env.h"
#include "internal/server/agent/setup/lines.h"
#include "internal/server/agent/setup/sign_in_page.h"

namespace tulvo::setup {

namespace {

using nlohmann::json;

constexpr std::size_t kLine = 64 * 1024;
// Answers are whole JSON values a line; a big one is still one line.
constexpr std::size_t kAnswerLine = 16 * 1024 * 1024;

// The program's answers in the order they came; closed when its output ends.
class answers {
 public:
  void push(json a) {
    {
      std::lock_guard lock(mu_);
      q_.push_back(std::move(a));
    }
    cv_.notify_all();
  }
  void close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    cv_.notify_all();
  }
  // The next answer; none when the queue closed or stop came first.
  std::optional<json> next(std::stop_token stop) {
    std::unique_lock lock(mu_);
    // Answers queued before the close are still handed out, because only an empty queue gives
    // none: after push and close, the first next yields the answer and the second nothing.
    cv_.wait(lock, stop, [&] { return !q_.empty() || closed_; });
    if (q_.empty()) return std::nullopt;
    json a = std::move(q_.front());
    q_.pop_front();
    return a;
  }

 private:
  std::mutex mu_;
  std::condition_variable_any cv_;
  std::deque<json> q_;
  bool closed_ = false;
};

// One line to the program; a program that went away makes it fail quietly
// (the socket sends no SIGPIPE).
void sendLine(int fd, std::mutex& mu, const json& msg) {
  const std::string text = msg.dump() + "\n";
  // The calling thread's requests and the reader's refusals share the socket; holding the lock for
  // the whole line, partial sends included, keeps two lines from mixing.
  std::lock_guard lock(mu);
  for (std::size_t at = 0; at < text.size();) {
    ssize_t n = ::send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += std::size_t(n);
  }
}

errs::Error sysError(const char* what) {
  return errs::Error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

errs::Status AcpSignIn(const Within& limit, const runs::AgentSpec& spec, const std::string& method,
                       const PageSeen& page) {
  // Standard input is a socketpair because MSG_NOSIGNAL belongs to send, which works on sockets
  // and not on pipes.
  int in[2], out[2], err[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) return sysError("socketpair");
  osproc::Fd inOurs(in[0]), inTheirs(in[1]);
  if (::pipe2(out, O_CLOEXEC) != 0) return sysError("pipe");
  osproc::Fd outOurs(out[0]), outTheirs(out[1]);
  if (::pipe2(err, O_CLOEXEC) != 0) return sysError("pipe");
  osproc::Fd errOurs(err[0]), errTheirs(err[1]);

  osproc::Command cmd{.program = spec.command, .args = spec.args};
  std::vector<std::string> env = acp::InheritedEnv();
  for (const auto& [k, v] : spec.env) acp::SetVar(env, k, v);
  cmd.env = std::move(env);
  cmd.in = inTheirs.get();
  cmd.out = outTheirs.get();
  cmd.err = errTheirs.get();
  osproc::Tree tree(cmd);
  if (auto st = osproc::Start(cmd); !st) return st;
  tree.Started();
  // A pipe ends only when its last writer closes, so our copies of the child's ends must go or the
  // readers would wait forever.
  inTheirs.reset();
  outTheirs.reset();
  errTheirs.reset();
  // Killing the tree ends its output and so wakes both readers. If the limit has already passed,
  // the callback runs right here.
  std::stop_callback onLimit(limit.token(), [&] { tree.Kill(); });

  std::thread pages([&] {
    EachLine(errOurs.get(), kLine, [&](std::string_view line) {
      for (const std::string& url : SignInPages(line)) page(url);
    });
  });
  std::mutex writing;
  answers got;
  std::thread reader([&] {
    bool stopped = false;  // decoding stops at the first value that does not read
    EachLine(outOurs.get(), kAnswerLine, [&](std::string_view line) {
      if (stopped || line.find_first_not_of(" \t") == std::string_view::npos) return;
      auto read = jsonform::parse(line);
      json v = read ? std::move(*read) : json();
      // Anything but an object closes the queue, so the waiting call fails, yet lines are still
      // read to the end to keep the program from blocking on a full pipe.
      if (!v.is_object()) {
        stopped = true;
        got.close();
        return;
      }
      // A message without a method is an answer. One with a method and an id is the program's own
      // request and is refused; one with a method alone is a notification and is dropped.
      if (!v.contains("method")) return got.push(std::move(v));
      if (v.contains("id"))
        sendLine(inOurs.get(), writing,
                 {{"jsonrpc", "2.0"},
                  {"id", v["id"]},
                  {"error", {{"code", -32601}, {"message", "not now"}}}});
    });
    got.close();
  });

  int64_t calls = 0;
  auto call = [&](const char* name, json params) -> errs::Status {
    sendLine(
        inOurs.get(), writing,
        {{"jsonrpc", "2.0"}, {"id", ++calls}, {"method", name}, {"params", std::move(params)}});
    // Calls go one at a time, so the next queued answer is taken as this call's without comparing
    // ids.
    std::optional<json> a = got.next(limit.token());
    // Checked before the answer, because the kill on the limit also closes the queue and would
    // otherwise read as the agent stopping.
    if (limit.token().stop_requested())
      return errs::Error(limit.passed() ? errs::Kind::deadline : errs::Kind::cancelled,
                         limit.why());
    if (!a) return errs::Error("the agent stopped");
    // A null error counts as none. One without a message is given back as its JSON text, so
    // {"code":1} becomes the message itself.
    if (auto e = a->find("error"); e != a->end() && !e->is_null()) {
      std::string msg = e->is_object() ? e->value("message", "") : "";
      return errs::Error(msg.empty() ? e->dump() : msg);
    }
    return {};
  };

  errs::Status outcome =
      call("initialize", {{"protocolVersion", 1},
                          {"clientCapabilities", json::object()},
                          {"clientInfo", {{"name", "tulvo-editor"}, {"title", "tulvolabs"}}}});
  if (outcome) outcome = call("authenticate", {{"methodId", method}});

  // The kill ends both outputs so the threads can finish; they must be joined here because they
  // use locals of this function.
  tree.Kill();
  inOurs.reset();
  reader.join();
  pages.join();
  (void)osproc::Wait(cmd);
  return outcome;
}

}  // namespace tulvo::setup
