// A stand-in for an outside service in tests: an HTTP/1.1 server on
// loopback that hands each request to the test, which writes the answer's
// bytes itself (so it can split, stall, or break them off). One request per
// connection, which closes when the handler returns, unless a keeping
// handler says to keep it for the asker's next request.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tulvo::testdir {

class StandIn {
 public:
  struct Asked {
    std::string method, target;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string Header(const std::string& lower) const {
      auto it = headers.find(lower);
      return it == headers.end() ? std::string() : it->second;
    }
  };
  // Writes bytes to the asker; false once the connection is gone.
  using Send = std::function<bool(std::string_view)>;
  using Handler = std::function<void(const Asked&, const Send&)>;
  // Answers whether the connection stays open for the next request.
  struct Keeping {
    std::function<bool(const Asked&, const Send&)> handler;
  };

  explicit StandIn(Handler handler)
      : StandIn(Keeping{[handler = std::move(handler)](const Asked& a, const Send& send) {
          handler(a, send);
          return false;
        }}) {}
  explicit StandIn(Keeping keeping) : handler_(std::move(keeping.handler)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 64);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    accepter_ = std::thread([this] { acceptLoop(); });
  }
  ~StandIn() {
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    accepter_.join();
    std::vector<std::thread> left;
    {
      std::lock_guard lock(mu_);
      left.swap(workers_);
      // A kept connection waits for a request that may never come; an
      // answer being written still goes out.
      for (int c : open_) ::shutdown(c, SHUT_RD);
    }
    for (auto& t : left) t.join();
  }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  uint16_t Port() const { return port_; }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // How many requests came in so far.
  int Count() const { return count_; }
  // How many connections it took so far.
  int Connections() const { return connections_; }

  // A whole answer with its length.
  static std::string Reply(int status, std::string_view body,
                           std::string_view contentType = "application/json",
                           const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    out += "Content-Type: " + std::string(contentType) + "\r\n";
    for (const auto& [n, v] : extra) out += n + ": " + v + "\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    out += body;
    return out;
  }

 private:
  static std::string reason(int status) {
    switch (status) {
      case 200: return "OK";
      case 206: return "Partial Content";
      case 302: return "Found";
      case 400: return "Bad Request";
      case 401: return "Unauthorized";
      case 402: return "Payment Required";
      case 403: return "Forbidden";
      case 404: return "Not Found";
      case 407: return "Proxy Authentication Required";
      case 413: return "Payload Too Large";
      case 416: return "Range Not Satisfiable";
      case 429: return "Too Many Requests";
      case 500: return "Internal Server Error";
      case 503: return "Service Unavailable";
      default: return "Status";
    }
  }

  void acceptLoop() {
    for (;;) {
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        if (stopping_) return;
        continue;
      }
      ++connections_;
      std::lock_guard lock(mu_);
      open_.insert(c);
      workers_.emplace_back([this, c] { serve(c); });
    }
  }

  void serve(int c) {
    Send send = [c](std::string_view bytes) {
      while (!bytes.empty()) {
        ssize_t n = ::send(c, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(size_t(n));
      }
      return true;
    };
    for (bool keep = true; keep;) {
      Asked asked;
      keep = readRequest(c, asked);
      if (keep) {
        ++count_;
        keep = handler_(asked, send);
      }
      if (keep) pushOut(c);
    }
    std::lock_guard lock(mu_);
    open_.erase(c);
    ::shutdown(c, SHUT_WR);
    ::close(c);
  }

  // Sends the answer's last bytes now, as a close would, rather than after
  // the asker's delayed acknowledgement of the bytes before them.
  static void pushOut(int c) {
    int on = 1, off = 0;
    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &off, sizeof off);
  }

  static bool readRequest(int c, Asked& asked) {
    std::string data;
    char buf[16384];
    size_t end;
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return false;
      data.append(buf, size_t(n));
    }
    std::string_view head(data.data(), end);
    size_t line = head.find("\r\n");
    std::string_view first = head.substr(0, line);
    size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 == sp1) return false;
    asked.method = std::string(first.substr(0, sp1));
    asked.target = std::string(first.substr(sp1 + 1, sp2 - sp1 - 1));
    while (line != std::string_view::npos && line < head.size()) {
      size_t next = head.find("\r\n", line + 2);
      std::string_view h = head.substr(line + 2, next == std::string_view::npos ? std::string_view::npos
                                                                                : next - line - 2);
      if (auto colon = h.find(':'); colon != std::string_view::npos) {
        std::string name(h.substr(0, colon));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char ch) { return char(std::tolower(ch)); });
        std::string_view v = h.substr(colon + 1);
        while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
        asked.headers[name] = std::string(v);
      }
      line = next;
    }
    size_t want = 0;
    if (auto it = asked.headers.find("content-length"); it != asked.headers.end())
      want = std::stoul(it->second);
    asked.body = data.substr(end + 4);
    while (asked.body.size() < want) {
      ssize_t n = ::recv(c, buf, std::min(sizeof buf, want - asked.body.size()), 0);
      if (n <= 0) return false;
      asked.body.append(buf, size_t(n));
    }
    return true;
  }

  std::function<bool(const Asked&, const Send&)> handler_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> count_{0};
  std::atomic<int> connections_{0};
  std::thread accepter_;
  std::mutex mu_;
  std::vector<std::thread> workers_;
  std::set<int> open_;
};

}  // namespace tulvo::testdir
