// A stand-in backend on a loopback port: it records each request it reads
// and answers with the reply it was given, as bytes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tulvo::shell {

// Serves one connection at a time on a thread of its own, from the constructor until the
// destructor. requests_ is shared with the test's thread under mu_, and done_ tells the loops to
// end.
class Recorder {
 public:
  // silent: accept and read, but never answer.
  explicit Recorder(std::string reply, bool silent = false)
      : reply_(std::move(reply)), silent_(silent) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, so bind lets the system pick a free one and getsockname reads it
    // back.
    socklen_t len = sizeof addr;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 8);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    // Started last, when the socket and port are ready.
    thread_ = std::thread([this] { serve(); });
  }
  ~Recorder() {
    // Set before the shutdown, so that a woken loop sees it. The socket is closed after the join,
    // as serve uses it until then.
    done_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  std::vector<std::string> Requests() {
    std::lock_guard l(mu_);
    return requests_;
  }
  uint16_t port = 0;

 private:
  void serve() {
    while (!done_) {
      pollfd p{fd_, POLLIN, 0};
      // The 100 ms limit lets the loop look at done_ again when nobody connects.
      if (::poll(&p, 1, 100) != 1) continue;
      int peer = ::accept(fd_, nullptr, nullptr);
      if (peer < 0) return;
      std::string got;
      char block[4096];
      // The head, then as many body bytes as it announces.
      for (;;) {
        auto blank = got.find("\r\n\r\n");
        if (blank != std::string::npos) {
          auto at = got.find("Content-Length: ");
          // The announced name is 16 characters long, and stoul stops at the "\r" after the
          // number. Without the header the body counts as empty.
          size_t length = at == std::string::npos ? 0 : std::stoul(got.substr(at + 16));
          if (got.size() >= blank + 4 + length) break;
        }
        ssize_t n = ::recv(peer, block, sizeof block, 0);
        // A peer that closes early still has what it sent recorded.
        if (n <= 0) break;
        got.append(block, static_cast<size_t>(n));
      }
      {
        // Recorded before the reply goes out, so a client that has its answer finds its request in
        // Requests().
        std::lock_guard l(mu_);
        requests_.push_back(got);
      }
      if (silent_) {
        // Holds the connection open, dropping further bytes, until the client closes it or the
        // recorder ends.
        while (!done_) {
          pollfd q{peer, POLLIN, 0};
          if (::poll(&q, 1, 100) == 1 && ::recv(peer, block, sizeof block, 0) <= 0) break;
        }
      } else {
        (void)!::send(peer, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      }
      ::close(peer);
    }
  }

  std::string reply_;
  bool silent_;
  int fd_ = -1;
  std::atomic<bool> done_{false};
  std::thread thread_;
  std::mutex mu_;
  std::vector<std::string> requests_;
};

}  // namespace tulvo::shell
