// The built tulvo-backend run as a child on a free loopback port with a
// temporary data folder, and a keep-alive HTTP client for it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/testdir/loopback.h"
#include "internal/testdir/testdir.h"

namespace tulvo::bench {

// The cores named by a list such as "10-11" or "3,5", for pinning the
// backend apart from the driver; none for an empty or unreadable list.
inline bool CoresOf(const char* list, cpu_set_t& set) {
  CPU_ZERO(&set);
  if (!list || !*list) return false;
  for (const char* p = list; *p;) {
    char* end;
    long a = std::strtol(p, &end, 10);
    if (end == p || a < 0 || a >= CPU_SETSIZE) return false;
    long b = a;
    if (*end == '-') {
      p = end + 1;
      b = std::strtol(p, &end, 10);
      if (end == p || b < a || b >= CPU_SETSIZE) return false;
    }
    for (long c = a; c <= b; ++c) CPU_SET(c, &set);
    if (*end != ',' && *end != '\0') return false;
    p = *end ? end + 1 : end;
  }
  return CPU_COUNT(&set) > 0;
}

// The backend from start to SIGTERM; its output goes to the data folder.
// TULVO_BACKEND_CPUS pins it to those cores (the driver is pinned by
// whoever runs the benchmark).
struct BackendRun {
  testdir::TempDir data{"bench-backend"};
  uint16_t port = testdir::FreePort();
  pid_t pid = -1;
  std::string token;

  explicit BackendRun(const char* program) {
    std::string log = data / "backend.log";
    std::vector<std::string> args{
        program,     "-data",          data.path, "-addr", "127.0.0.1:" + std::to_string(port),
        "-projects", data / "projects"};
    cpu_set_t cores;
    const bool pinned = CoresOf(std::getenv("TULVO_BACKEND_CPUS"), cores);
    pid = ::fork();
    if (pid == 0) {
      if (pinned) ::sched_setaffinity(0, sizeof cores, &cores);
      std::FILE* out = std::fopen(log.c_str(), "w");
      if (out) {
        ::dup2(::fileno(out), 1);
        ::dup2(::fileno(out), 2);
      }
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(program, argv.data());
      ::_exit(127);
    }
    for (int i = 0; i < 400 && token.empty(); ++i) {
      std::ifstream f(data / "host.json");
      auto j = nlohmann::json::parse(f, nullptr, false);
      if (!j.is_discarded() && j.contains("token"))
        token = j["token"];
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (token.empty()) throw std::runtime_error("the backend did not start; see " + log);
  }
  ~BackendRun() {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
};

// One keep-alive connection; Do sends a request and reads its answer.
class Client {
 public:
  Client(uint16_t port, std::string token)
      : port_(port), token_(std::move(token)), fd_(testdir::Dial(port)) {
    if (fd_ < 0) throw std::runtime_error("connect");
  }
  ~Client() { ::close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  struct Answer {
    int status = 0;
    std::string body;
  };
  Answer Do(const std::string& method, const std::string& target, const std::string& body = "") {
    std::string req =
        method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
        "\r\nAuthorization: Bearer " + token_ + "\r\nContent-Type: application/json\r\n" +
        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    if (::write(fd_, req.data(), req.size()) != static_cast<ssize_t>(req.size())) return {};
    // Head, then exactly Content-Length bytes of body.
    std::size_t head;
    while ((head = buf_.find("\r\n\r\n")) == std::string::npos)
      if (!fill()) return {};
    Answer a;
    a.status = std::stoi(buf_.substr(9, 3));
    std::size_t len = 0;
    if (auto at = lower(buf_.substr(0, head)).find("content-length:"); at != std::string::npos)
      len = std::stoul(buf_.substr(at + 15, head - at - 15));
    while (buf_.size() < head + 4 + len)
      if (!fill()) return {};
    a.body = buf_.substr(head + 4, len);
    buf_.erase(0, head + 4 + len);
    return a;
  }

 private:
  static std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  bool fill() {
    char chunk[65536];
    ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buf_.append(chunk, n);
    return true;
  }
  uint16_t port_;
  std::string token_;
  int fd_;
  std::string buf_;
};

// Opens the project in the folder; the "?project=<id>" its routes take.
inline std::string OpenProject(Client& c, const std::string& dir) {
  auto opened = c.Do("POST", "/api/projects/open", nlohmann::json{{"path", dir}}.dump());
  if (opened.status != 200) throw std::runtime_error("not opened: " + opened.body);
  return "?project=" + nlohmann::json::parse(opened.body)["id"].get<std::string>();
}

// The id of the open project's timeline of that name.
inline std::string TimelineNamed(Client& c, const std::string& in, const std::string& name) {
  const auto listed = nlohmann::json::parse(c.Do("GET", "/api/timelines" + in).body);
  for (const auto& t : listed["timelines"])
    if (t["name"] == name) return t["id"];
  throw std::runtime_error("no timeline " + name);
}

}  // namespace tulvo::bench
