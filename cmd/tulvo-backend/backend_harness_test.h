// The harness the tests of the built tulvo-backend share: runs of the
// program on a free loopback port with a temporary data folder, requests
// on their own connections and the event stream over a raw socket.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/testdir/loopback.h"
#include "internal/testdir/testdir.h"

namespace tulvo::backend::testing {

inline std::string slurp(int fd) {
  std::string out;
  char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, n);
  return out;
}

// One run of the backend; env entries are added to this process's own.
// Through a command (e.g. unshare), that command runs with the program and
// its arguments after its own; it must exec the program in its own process.
struct Backend {
  pid_t pid = -1;
  int out = -1, err = -1;

  Backend(std::vector<std::string> args, std::map<std::string, std::string> env = {},
          std::vector<std::string> through = {}) {
    int o[2], e[2];
    if (::pipe2(o, O_CLOEXEC) != 0 || ::pipe2(e, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid = ::fork();
    if (pid == 0) {
      ::dup2(o[1], 1);
      ::dup2(e[1], 2);
      for (auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
      std::vector<char*> argv;
      for (auto& a : through) argv.push_back(a.data());
      argv.push_back(const_cast<char*>(TULVO_PROGRAM));
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      if (through.empty())
        ::execv(TULVO_PROGRAM, argv.data());
      else
        ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(o[1]);
    ::close(e[1]);
    out = o[0];
    err = e[0];
  }
  ~Backend() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    ::close(out);
    ::close(err);
  }
  // Waits for the end; the exit code, or -1 when a signal ended it.
  int Wait() {
    int st = 0;
    ::waitpid(pid, &st, 0);
    pid = -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
};

struct Answer {
  int status = 0;
  std::string body;
  nlohmann::json Json() const {
    auto j = nlohmann::json::parse(body, nullptr, false);
    if (j.is_discarded()) ADD_FAILURE() << "not JSON (" << status << "): " << body;
    return j;
  }
};

// One request on its own connection, with any further header lines
// ("Name: value"); the status and the body.
inline Answer call(uint16_t port, const std::string& method, const std::string& target,
                   const std::string& token, const std::string& body = "",
                   const std::vector<std::string>& headers = {}) {
  int fd = tulvo::testdir::Dial(port);
  if (fd < 0) return {};
  std::string req = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\n";
  if (!token.empty()) req += "Authorization: Bearer " + token + "\r\n";
  // A body is JSON, as the page sends it, unless the headers say otherwise.
  const bool typed = std::any_of(headers.begin(), headers.end(), [](const std::string& h) {
    return h.size() >= 13 && strncasecmp(h.c_str(), "Content-Type:", 13) == 0;
  });
  if (!body.empty() && !typed) req += "Content-Type: application/json\r\n";
  for (const auto& h : headers) req += h + "\r\n";
  req += "\r\n" + body;
  (void)!::write(fd, req.data(), req.size());
  std::string raw = slurp(fd);
  ::close(fd);
  Answer out;
  if (raw.size() > 12) out.status = std::stoi(raw.substr(9, 3));
  if (out.status == 0) ADD_FAILURE() << method << " " << target << ": no answer";
  if (auto cut = raw.find("\r\n\r\n"); cut != std::string::npos) out.body = raw.substr(cut + 4);
  return out;
}

// host.json once it is there, or null after 20 s.
inline nlohmann::json hostFile(const std::string& data) {
  using namespace std::chrono_literals;
  for (int i = 0; i < 400; ++i) {
    std::ifstream f(data + "/host.json");
    if (f) {
      auto j = nlohmann::json::parse(f, nullptr, false);
      if (!j.is_discarded()) return j;
    }
    std::this_thread::sleep_for(50ms);
  }
  return nullptr;
}

// A data folder and a port for runs of the backend, with flags every run
// of it takes.
struct Started {
  testdir::TempDir data{"backend-data"};
  uint16_t port = tulvo::testdir::FreePort();
  std::vector<std::string> flags;
  std::vector<std::string> Args(std::vector<std::string> more = {}) const {
    std::vector<std::string> a{"-data",     data.path,
                               "-addr",     "127.0.0.1:" + std::to_string(port),
                               "-projects", data / "projects"};
    a.insert(a.end(), flags.begin(), flags.end());
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }
};

// A started backend with its port and token read from host.json.
struct Running {
  Started& s;
  Backend b;
  std::string token;
  explicit Running(Started& started, std::map<std::string, std::string> env = {},
                   std::vector<std::string> through = {})
      : s(started), b(started.Args(), std::move(env), std::move(through)) {
    auto host = hostFile(s.data.path);
    if (host.is_null() || host["pid"] != b.pid) throw std::runtime_error("no host.json");
    token = host["token"];
  }
  Answer Do(const std::string& method, const std::string& target, const std::string& body = "",
            const std::vector<std::string>& headers = {}) {
    return call(s.port, method, target, token, body, headers);
  }
  int Stop() {
    ::kill(b.pid, SIGTERM);
    return b.Wait();
  }
  // A new project named name: its query (?project=<id>) and its folder.
  struct Made {
    std::string in, dir;
  };
  Made NewProject(const std::string& name) {
    auto made = Do("POST", "/api/projects", nlohmann::json{{"name", name}}.dump());
    if (made.status != 200) throw std::runtime_error("no project: " + made.body);
    return {"?project=" + made.Json()["id"].get<std::string>(), made.Json()["path"]};
  }
};

// An event stream read over a raw socket.
struct Stream {
  int fd = -1;
  std::string got;
  Stream(uint16_t port, const std::string& token, const std::string& query, int rcvbuf = 0) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (rcvbuf) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      throw std::runtime_error("connect");
    std::string req = "GET /api/events" + query +
                      " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                      "\r\nAuthorization: Bearer " + token + "\r\n\r\n";
    (void)!::write(fd, req.data(), req.size());
  }
  ~Stream() { ::close(fd); }
  // Reads until the text has come or the stream ends; whether it came.
  bool Until(const std::string& text, std::size_t from = 0) {
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[65536];
    while (got.find(text, from) == std::string::npos) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) return false;
      got.append(buf, n);
    }
    return true;
  }
  std::size_t Count(const std::string& text) const {
    std::size_t n = 0;
    for (auto at = got.find(text); at != std::string::npos; at = got.find(text, at + 1)) ++n;
    return n;
  }
};

}  // namespace tulvo::backend::testing
