/*
 * Holds start-up steps of the backend: binding the address, settling the secrets, stopping on
 * signals and giving the font code its folders. What takeHandedToken returns is meant for
 * settleToken. The signal thread and the font callbacks keep a reference to the host, which must
 * outlive them.
 */
#include "cmd/tulvo-backend/start.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "internal/engine/model/vocab.h"
#include "internal/logtail/log.h"
#include "internal/motion/making.h"
#include "internal/server/host/host_actions.h"
#include "internal/text/fonts_found.h"

namespace tulvo::backend {

using namespace std::chrono_literals;

errs::Result<std::unique_ptr<server::Listener>> listenRetrying(const std::string& addr,
                                                               server::Service service) {
  const char* takeover = std::getenv("TULVO_TAKEOVER");
  // 100 tries with 99 pauses of 100 ms wait about 10 s for the address; 2 tries pause once.
  const int tries = takeover && *takeover ? 100 : 2;
  for (int i = 1;; ++i) {
    auto l = server::Listener::Listen(addr, service);
    if (l || i == tries) return l;
    std::this_thread::sleep_for(100ms);
  }
}

std::string takeHandedToken() {
  // Copied before unsetenv, which may invalidate the pointer; child processes started later do not
  // inherit the variable.
  const char* handed = std::getenv("TULVO_TAKEOVER_TOKEN");
  std::string token = handed ? handed : "";
  ::unsetenv("TULVO_TAKEOVER_TOKEN");
  return token;
}

void settleToken(server::Host& h, const std::string& flag, bool given, const std::string& handed) {
  h.Key = server::NewSecret();
  h.Token = given ? flag : handed;
  h.Remote = given;
  if (h.Token.empty()) h.Token = server::NewSecret();
}

void stopOnSignals(server::Host& h) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // Threads inherit this mask, so it must be set before others start; one without it could take
  // the signal and end the process without pauseAll.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([&h, set] {
    int sig = 0;
    sigwait(&set, &sig);
    server::pauseAll(h, "");
    server::exitHost(h, 0);
  }).detach();
}

void wireFonts(server::Host& h) {
  text::SetFontProjects([&h] {
    std::vector<std::string> folders;
    for (const auto& p : server::ListProjects(h)) folders.push_back(p->Where);
    return folders;
  });
  engine::SetFontFound([](std::string_view font) { return text::UserFace(font) != nullptr; });
  motion::SetProjectFonts([&h] {
    std::vector<std::string> folders;
    for (const auto& p : server::ListProjects(h)) folders.push_back(p->Where + "/Fonts");
    return folders;
  });
}

}  // namespace tulvo::backend
