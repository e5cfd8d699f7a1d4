/*
 * Locates a running backend from what host.json says, and stops or kills one. existing_backend
 * turns the file's url and pid into a port and a process, and sends its request only after
 * is_own_backend has matched the two through /proc. adopt_backend stores that port in the Service,
 * and kill_tree checks against it when no child is stored. The steps of a shutdown are separate
 * calls: stop_backend asks, wait_port_closed watches the port and kill_tree sends SIGKILL.
 */
#include "shell/service/finding.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell/service/backend_client.h"

namespace tulvo::shell {

namespace fs = std::filesystem;

std::optional<uint16_t> port_of_url(std::string_view url) {
  if (auto colon = url.rfind(':'); colon != url.npos) url = url.substr(colon + 1);
  while (url.ends_with('/')) url.remove_suffix(1);
  // from_chars takes no leading plus sign, so one is dropped first.
  if (url.starts_with('+')) url.remove_prefix(1);
  if (url.empty()) return std::nullopt;
  uint32_t port = 0;
  auto [end, ec] = std::from_chars(url.data(), url.data() + url.size(), port);
  // The whole rest must be digits, and the range is checked before the cast, which would turn
  // 65536 into 0.
  if (ec != std::errc{} || end != url.data() + url.size() || port > 65535) return std::nullopt;
  return static_cast<uint16_t>(port);
}

namespace {

// The inodes of the sockets listening on 127.0.0.1 (or any address) at
// the port, from /proc/net/tcp.
std::vector<std::string> listeningInodes(uint16_t port) {
  std::vector<std::string> inodes;
  std::ifstream in("/proc/net/tcp");
  std::string line;
  // The first line of the table holds column titles.
  std::getline(in, line);
  char want[8];
  // The table writes ports as four uppercase hex digits, so 8080 is looked for as "1F90".
  std::snprintf(want, sizeof want, "%04X", port);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retr, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >>
        inode;
    auto colon = local.find(':');
    // State 0A is a listening socket; connected sockets on the same port are passed over.
    if (colon == std::string::npos || state != "0A") continue;
    std::string addr = local.substr(0, colon), p = local.substr(colon + 1);
    if (p == want && (addr == "0100007F" || addr == "00000000")) inodes.push_back(inode);
  }
  return inodes;
}

bool holdsSocket(pid_t pid, const std::vector<std::string>& inodes) {
  std::error_code ec;
  // With the error code, a folder that can't be opened gives an empty loop and so false.
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    auto target = fs::read_symlink(e.path(), ec);
    if (ec) continue;
    for (const auto& inode : inodes)
      if (target.string() == "socket:[" + inode + "]") return true;
  }
  return false;
}

std::optional<pid_t> hostPid() {
  auto file = read_host_file();
  if (!file || !file->is_object() || !file->contains("pid")) return std::nullopt;
  const auto& pid = (*file)["pid"];
  if (!pid.is_number_integer()) return std::nullopt;
  auto value = pid.get<int64_t>();
  // The bound keeps the cast to pid_t from wrapping; a 0 gets through here and is turned down by
  // killable.
  if (value < 0 || value > INT32_MAX) return std::nullopt;
  return static_cast<pid_t>(value);
}

// kill and killpg give 0 and negative numbers a wider meaning than one process, and 1 is init.
bool killable(pid_t pid) { return pid > 1 && pid != ::getpid() && pid != ::getpgrp(); }

}  // namespace

bool is_own_backend(pid_t pid, uint16_t port) {
  if (!killable(pid)) return false;
  std::string proc = "/proc/" + std::to_string(pid);
  struct stat st {};
  if (::stat(proc.c_str(), &st) != 0 || st.st_uid != ::getuid()) return false;
  std::error_code ec;
  auto exe = fs::read_symlink(proc + "/exe", ec);
  if (ec || exe.filename() != "tulvo-backend") return false;
  return holdsSocket(pid, listeningInodes(port));
}

std::optional<FoundBackend> existing_backend(const std::string& folder) {
  set_host_folder(folder);
  std::ifstream in(folder + "/host.json", std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, broken JSON comes back as a discarded value, which the next check turns
  // into nullopt.
  auto host = nlohmann::json::parse(text.str(), nullptr, false);
  if (host.is_discarded() || !host.is_object() || !host.contains("url") || !host["url"].is_string())
    return std::nullopt;
  auto port = port_of_url(host["url"].get<std::string>());
  if (!port) return std::nullopt;
  auto pid =
      host.contains("pid") && host["pid"].is_number_integer() ? host["pid"].get<int64_t>() : -1;
  if (pid < 0 || pid > INT32_MAX || !is_own_backend(static_cast<pid_t>(pid), *port))
    return std::nullopt;
  auto answer = backend_request(*port, "GET", "/api/host", "", std::chrono::seconds(20));
  if (!answer) return std::nullopt;
  auto status = nlohmann::json::parse(*answer, nullptr, false);
  if (status.is_discarded()) return std::nullopt;
  // A missing or non-string field becomes an empty string, so an answer that parses still counts
  // as a found backend.
  auto text_of = [&](const char* key) {
    return status.is_object() && status.contains(key) && status[key].is_string()
               ? status[key].get<std::string>()
               : std::string();
  };
  return FoundBackend{text_of("version"), text_of("dist"), *port};
}

void adopt_backend(Service& service, uint16_t port) {
  service.port = port;
  service.DropChild();
  service.SetToken(host_token());
}

std::string stop_body(std::string_view work) {
  return nlohmann::json({{"when", "now"}, {"work", std::string(work)}}).dump();
}

void stop_backend(uint16_t port, std::string_view work) {
  (void)backend_request(port, "POST", "/api/host/stop", stop_body(work), std::chrono::seconds(3));
}

bool wait_port_closed(uint16_t port, std::chrono::milliseconds within) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    // The limit is tested before each probe, so a zero limit returns false without probing, and a
    // probe or sleep under way can run past it.
    if (std::chrono::steady_clock::now() - start >= within) return false;
    if (!port_answers(port, std::chrono::milliseconds(200))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void kill_tree(Service& service) {
  // A stored child settles the matter: even when killable refuses it, host.json is not consulted.
  if (pid_t child = service.ChildPid(); child > 0) {
    if (killable(child)) ::killpg(child, SIGKILL);
    return;
  }
  auto pid = hostPid();
  if (!pid || !is_own_backend(*pid, service.port)) return;
  // The group is killed only when the backend leads it; otherwise its pid is not its group's
  // number, and just the process is killed.
  if (::getpgid(*pid) == *pid)
    ::killpg(*pid, SIGKILL);
  else
    ::kill(*pid, SIGKILL);
}

}  // namespace tulvo::shell
