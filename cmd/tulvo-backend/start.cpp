#include "cmd/tulvo-backend/start.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "internal/logtail/log.h"
#include "internal/server/projects.h"

namespace tulvo::backend {

using namespace std::chrono_literals;

errs::Result<std::unique_ptr<server::Listener>> listenRetrying(const std::string& addr, server::Handler handler) {
  const char* takeover = std::getenv("TULVO_TAKEOVER");
  const int tries = takeover && *takeover ? 100 : 2;
  for (int i = 1;; ++i) {
    auto l = server::Listener::Listen(addr, handler);
    if (l || i == tries) return l;
    std::this_thread::sleep_for(100ms);
  }
}

void settleToken(server::Host& h, const std::string& flag, bool given) {
  h.Key = server::NewSecret();
  h.Token = flag;
  h.Remote = given;
  if (!given) {
    const char* handed = std::getenv("TULVO_TAKEOVER_TOKEN");
    h.Token = handed ? handed : "";
  }
  ::unsetenv("TULVO_TAKEOVER_TOKEN");
  if (h.Token.empty()) h.Token = server::NewSecret();
}

[[noreturn]] void exitHost(server::Host& h, int code) {
  static std::mutex once;
  once.lock();  // never released: the first caller ends the process
  server::dropHostFile(h);
  std::_Exit(code);
}

void stopOnSignals(server::Host& h) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([&h, set] {
    int sig = 0;
    sigwait(&set, &sig);
    // No work that could be paused runs yet: stopping is all there is.
    h.Stopping = true;
    exitHost(h, 0);
  }).detach();
}

void reopen(server::Host& h) {
  std::error_code ec;
  for (auto& entry : server::readOpen(h)) {
    if (!std::filesystem::exists(std::filesystem::path(entry.path) / "project.tulvo", ec)) continue;
    if (auto p = server::openProjectForce(h, entry.path, false); !p)
      logtail::Logf("reopen {}: {}", entry.path, p.error().message());
  }
}

}  // namespace tulvo::backend
