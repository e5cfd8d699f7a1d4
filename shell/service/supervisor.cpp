/*
 * Runs a detached thread that loops through attempt, ready and monitor, and drops into failed when
 * an attempt fails or the backend keeps ending early. attempt adopts a matching backend or
 * launches one, ready passes its port to the windows, and monitor returns once it has ended. Other
 * threads reach the loop through the Service's stopping flag and restart channel. The plan,
 * counters and start time are used by the supervisor thread alone and need no lock.
 */
#include "shell/service/supervisor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <map>
#include <optional>
#include <thread>

#include "internal/osproc/command.h"
#include "shell/service/backend_client.h"
#include "shell/service/finding.h"
#include "shell/service/service_calls.h"
#include "shell/service/service_logs.h"

extern char** environ;

namespace tulvo::shell {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

bool same_folder(const std::string& a, const std::string& b) {
  std::error_code ea, eb;
  fs::path ca = fs::canonical(a, ea), cb = fs::canonical(b, eb);
  if (!ea && !eb) return ca == cb;
  return fs::path(a) == fs::path(b);
}

std::optional<uint16_t> bindable(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // As the backend binds: connections of the last backend that wait out
  // their close must not make its port look taken.
  int reuse = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  std::optional<uint16_t> got;
  socklen_t len = sizeof addr;
  // A successful bind shows that the port is free; getsockname then replaces a 0 in addr with the
  // port the system picked.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    got = ntohs(addr.sin_port);
  ::close(fd);
  return got;
}

namespace {

constexpr uint16_t kFirstPort = 47620;

uint16_t choosePort(uint16_t last) {
  // A last port of 0 means none is known yet, so 47620 is tried. If the system can't offer another
  // port either, the preferred one is returned all the same.
  uint16_t preferred = last ? last : kFirstPort;
  if (bindable(preferred)) return preferred;
  if (auto any = bindable(0)) return *any;
  return preferred;
}

std::vector<std::string> childEnv(const LaunchPlan& plan, const std::string& token) {
  // order keeps each name at its first place while vars holds its latest value, so a name comes
  // out once: PATH=a from the shell and PATH=b from the plan give a single PATH=b.
  std::map<std::string, std::string> vars;
  std::vector<std::string> order;
  auto set = [&](const std::string& name, const std::string& value) {
    if (!vars.count(name)) order.push_back(name);
    vars[name] = value;
  };
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    auto eq = entry.find('=');
    if (eq != std::string::npos) set(entry.substr(0, eq), entry.substr(eq + 1));
  }
  for (const auto& [name, value] : plan.env) set(name, value);
  if (!token.empty()) set("TULVO_TAKEOVER_TOKEN", token);
  std::vector<std::string> out;
  for (const auto& name : order) out.push_back(name + "=" + vars[name]);
  return out;
}

class Supervisor {
 public:
  Supervisor(Service& s, SupervisorSetup setup, SupervisorHooks hooks,
             std::shared_ptr<RestartChannel> channel)
      : service_(s),
        setup_(std::move(setup)),
        hooks_(std::move(hooks)),
        channel_(std::move(channel)) {}

  void Run() {
    for (;;) {
      auto outcome = attempt();
      if (outcome.ready) {
        ready();
        if (monitor()) continue;  // ended, within the count: next attempt
      } else if (stoppedOnPurpose()) {
        // A backend asked to stop while it started has not failed: the shell
        // quits, or an update went back and wants it again.
        while (stoppedOnPurpose()) (void)channel_->Receive(1s);
        channel_->Drain();
        continue;
      } else {
        log(outcome.failure);
      }
      failed();
    }
  }

 private:
  struct Outcome {
    bool ready = false;
    std::string failure;
  };

  void log(const std::string& message) { log_service_error(setup_.folders.logs, message); }

  bool stoppedOnPurpose() const { return service_.stopping || hooks_.quitting(); }

  Outcome attempt() {
    service_.SetStatus(ServiceStatus::starting);
    start_ = Clock::now();
    // Made once and kept; after a failure plan_ stays empty, so the next attempt tries again.
    if (!plan_) {
      auto made = launch_plan(setup_.folders, setup_.version);
      if (!made) return {false, "the editor service did not start: " + made.error().message()};
      plan_ = std::move(*made);
    }
    uint16_t last = service_.port;
    // firstPass_ stays true until a backend that was ready has ended, so a retry after a failed
    // first start looks for an existing backend again.
    if (firstPass_) {
      if (auto found = existing_backend(plan_->data_dir)) {
        if (found->version == plan_->version && same_folder(found->dist, plan_->dist)) {
          adopt_backend(service_, found->port);
          return {true, ""};
        }
        stop_backend(found->port, "pause");
        (void)wait_port_closed(found->port, 20s);
      }
    } else {
      // After an end, waits up to 60 seconds for the last port to fall silent, and adopts a
      // backend of the same version found on it meanwhile. If the port still answers after that,
      // choosePort looks for another.
      while (last != 0 && port_answers(last, 300ms)) {
        if (Clock::now() - start_ >= 60s) break;
        if (auto found = existing_backend(plan_->data_dir);
            found && found->port == last && found->version == plan_->version) {
          adopt_backend(service_, found->port);
          return {true, ""};
        }
        std::this_thread::sleep_for(100ms);
      }
    }
    uint16_t port = choosePort(last);
    return startAndWait(port);
  }

  Outcome startAndWait(uint16_t port) {
    auto cmd = std::make_unique<osproc::Command>();
    cmd->program = plan_->program;
    cmd->args = {"-addr", "127.0.0.1:" + std::to_string(port)};
    cmd->args.insert(cmd->args.end(), plan_->args.begin(), plan_->args.end());
    cmd->env = childEnv(*plan_, service_.Token());
    cmd->settings.outlive = true;
    // The command only borrows these descriptors, so out and err have to stay alive until Start
    // has run.
    osproc::Fd out = open_service_log(plan_->log_dir, "service.log");
    osproc::Fd err = open_service_log(plan_->log_dir, "service.err.log");
    cmd->out = out.get();
    cmd->err = err.get();
    if (auto started = osproc::Start(*cmd); !started)
      return {false, "the editor service did not start: " + plan_->program + ": " +
                         started.error().cause()};
    pid_t pid = cmd->pid;
    service_.SetChild(std::move(cmd));
    for (;;) {
      if (auto exited = service_.ChildExited())
        return {false,
                "the editor service did not start: it ended as it started (" + *exited + ")"};
      // An answering port is not enough, since another process could hold it. The host file must
      // also name this child's pid, so a file left by an earlier backend doesn't count.
      if (port_answers(port, 300ms) && host_folder()) {
        auto host = read_host_file();
        if (host && host->is_object() && host->contains("pid") &&
            (*host)["pid"].is_number_integer() && (*host)["pid"].get<int64_t>() == pid) {
          service_.port = port;
          service_.SetToken(host_token());
          return {true, ""};
        }
      }
      // Only the reported status changes here; the wait goes on until the child is ready or ends.
      if (Clock::now() - start_ > 60s && service_.Status() == ServiceStatus::starting)
        service_.SetStatus(ServiceStatus::slow);
      // A restart asked for meanwhile waits in the channel: the first tick
      // after readiness weighs it, and failing drops it.
      std::this_thread::sleep_for(100ms);
    }
  }

  void ready() {
    auto ids = open_project_ids(service_.port);
    service_.SetStatus(ServiceStatus::ready);
    hooks_.pointWindows(service_.port, std::move(ids));
    if (firstPass_ && !startedOnce_) {
      startedOnce_ = true;
      hooks_.firstReady();
    }
  }

  // Watches until the backend ends; true to start it again at once, false
  // to give up.
  bool monitor() {
    bool probeFailed = false;
    for (;;) {
      bool asked = channel_->Receive(1s);
      // While a stop is wanted, an ended backend is not acted on and a restart request is used up.
      // The first tick after the stop is called off finds the end and starts a backend again.
      if (stoppedOnPurpose()) {
        probeFailed = false;
        continue;
      }
      bool ended = false;
      // Without a stored child there is no exit to collect, so the port is probed instead. Two
      // silent ticks in a row count as an end; silent, answering, silent does not.
      if (!service_.HasChild()) {
        if (port_answers(service_.port, 300ms))
          probeFailed = false;
        else if (probeFailed)
          ended = true;
        else
          probeFailed = true;
      } else {
        ended = service_.ChildExited().has_value();
      }
      // A request alone restarts nothing: a backend that answers is left running. After the stop
      // or kill, ended is still false, and a later tick notices the end.
      if (!ended && asked && !backend_request(service_.port, "GET", "/api/host", "", 3s)) {
        // Give it the chance to pause its work before it is killed.
        stop_backend(service_.port, "pause");
        if (!wait_port_closed(service_.port, 5s)) kill_tree(service_);
      }
      if (!ended) continue;
      service_.SetStatus(ServiceStatus::starting);
      // Measured from the start of the attempt: ends after 10, 12 and 8 seconds count 1, 2, 3 and
      // give up, while one after 40 seconds sets the count back to 0.
      quickEnds_ = Clock::now() - start_ < 30s ? quickEnds_ + 1 : 0;
      firstPass_ = false;
      if (quickEnds_ >= 3) {
        log("the editor service kept ending soon after it started");
        return false;
      }
      return true;
    }
  }

  // Shows the start page and waits for its restart request.
  void failed() {
    service_.SetStatus(ServiceStatus::failed);
    hooks_.showStartPage();
    // Emptied before the wait, or a request from before the failure would start a new attempt at
    // once.
    channel_->Drain();
    channel_->ReceiveForever();
    quickEnds_ = 0;
  }

  Service& service_;
  SupervisorSetup setup_;
  SupervisorHooks hooks_;
  std::shared_ptr<RestartChannel> channel_;
  std::optional<LaunchPlan> plan_;
  bool firstPass_ = true, startedOnce_ = false;
  int quickEnds_ = 0;
  Clock::time_point start_;
};

}  // namespace

bool probe_backend(Service& service) {
  uint16_t port = service.port;
  // Done before the flag is cleared, so that a caller going on to wait_service_ready isn't let
  // through by the old ready status of a backend that is gone.
  if (port == 0 || !port_answers(port, 300ms)) service.SetStatus(ServiceStatus::starting);
  return service.stopping.exchange(false);
}

bool wait_service_ready(Service& service, std::chrono::milliseconds within) {
  auto until = Clock::now() + within;
  for (;;) {
    // Read before the time is checked, so a limit of 0 still answers true for a ready service.
    if (service.Status() == ServiceStatus::ready) return true;
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(100ms, until - Clock::now()));
  }
}

void start_supervisor(Service& service, SupervisorSetup setup, SupervisorHooks hooks) {
  auto channel = std::make_shared<RestartChannel>();
  // Set before the thread runs, so a SendRestart right after this call is counted. The thread
  // holds service by reference and Run has no way out of its loop, so service must live as long as
  // the process.
  service.SetRestart(channel);
  std::thread([&service, setup = std::move(setup), hooks = std::move(hooks), channel] {
    Supervisor(service, setup, hooks, channel).Run();
  }).detach();
}

}  // namespace tulvo::shell
