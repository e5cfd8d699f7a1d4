/*
 * Talks to the backend over a non-blocking loopback socket, polling before each send and receive
 * so that a stalled peer cannot hold the caller for long. backend_request connects, takes the
 * token from host.json, sends head and body as one buffer and reads until the peer closes. The
 * token is looked up in the folder given to set_host_folder, so without that call requests go out
 * with no Authorization header. That folder is the only state kept between calls, and a mutex
 * guards it.
 */
#include "shell/service/backend_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <mutex>
#include <sstream>

#include <utf8proc.h>

#include "internal/osproc/fd.h"

namespace tulvo::shell {

namespace {

using Clock = std::chrono::steady_clock;

std::mutex folderMu;
// Empty until the first set_host_folder; guarded by folderMu.
std::optional<std::string> folder;

// A loopback stream to the port, connected within the time, or none.
osproc::Fd connectLoopback(uint16_t port, std::chrono::milliseconds within) {
  if (port == 0) return {};
  osproc::Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return {};
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) return {};
    pollfd p{fd.get(), POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(within.count())) != 1) return {};
    // A poll that reports the socket writable only says the connect has finished, not that it
    // worked; SO_ERROR holds the outcome, such as a refused connection.
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return {};
  }
  return fd;
}

// Waits until the socket can be read or written, within both the
// operation's time-out and the call's deadline.
bool await(int fd, short events, std::chrono::milliseconds timeout, Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // The shorter limit wins: with a 3 s time-out and 400 ms left to the deadline, the wait is 400
  // ms.
  auto wait = std::min(timeout, left);
  if (wait.count() <= 0) return false;
  pollfd p{fd, events, 0};
  int n;
  while ((n = ::poll(&p, 1, static_cast<int>(wait.count()))) < 0 && errno == EINTR) {
  }
  return n == 1;
}

}  // namespace

bool port_answers(uint16_t port, std::chrono::milliseconds within) {
  return static_cast<bool>(connectLoopback(port, within));
}

bool valid_utf8(std::string_view text) {
  auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) return false;
    p += n, left -= n;
  }
  return true;
}

void set_host_folder(const std::string& value) {
  std::lock_guard l(folderMu);
  // The first value stays; later calls are ignored without a sign.
  if (!folder) folder = value;
}

std::optional<std::string> host_folder() {
  std::lock_guard l(folderMu);
  return folder;
}

std::optional<nlohmann::json> read_host_file() {
  auto dir = host_folder();
  if (!dir) return std::nullopt;
  std::ifstream in(*dir + "/host.json", std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions turned off, bad text comes back as a discarded value. Any valid JSON passes,
  // even a bare number, so callers check the type themselves.
  auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

std::string host_token() {
  auto file = read_host_file();
  if (!file || !file->is_object()) return "";
  auto it = file->find("token");
  return it != file->end() && it->is_string() ? it->get<std::string>() : "";
}

std::optional<std::string> backend_request(uint16_t port, std::string_view method,
                                           std::string_view path, std::string_view body,
                                           std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout + std::chrono::seconds(1);
  osproc::Fd fd = connectLoopback(port, std::chrono::milliseconds(500));
  if (!fd) return std::nullopt;
  std::string token = host_token();
  std::string head;
  head.append(method).append(" ").append(path).append(" HTTP/1.0\r\n");
  head += "Host: 127.0.0.1\r\nConnection: close\r\n";
  if (!token.empty()) head += "Authorization: Bearer " + token + "\r\n";
  head += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\n\r\n";
  head.append(body);
  for (size_t sent = 0; sent < head.size();) {
    if (!await(fd.get(), POLLOUT, timeout, deadline)) return std::nullopt;
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // could end the process. A send may take only part of the buffer, so the loop goes on from
    // sent.
    ssize_t n = ::send(fd.get(), head.data() + sent, head.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return std::nullopt;
    sent += static_cast<size_t>(n);
  }
  std::string reply;
  for (;;) {
    if (!await(fd.get(), POLLIN, timeout, deadline)) return std::nullopt;
    char block[16384];
    ssize_t n = ::recv(fd.get(), block, sizeof block, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n < 0) return std::nullopt;
    // The peer closing marks the end of the reply, which is why the request asks for Connection:
    // close; Content-Length is not read.
    if (n == 0) break;
    reply.append(block, static_cast<size_t>(n));
    if (reply.size() > kReplyCap) return std::nullopt;
  }
  if (!valid_utf8(reply)) return std::nullopt;
  auto blank = reply.find("\r\n\r\n");
  if (blank == std::string::npos) return std::nullopt;
  // The status line is not looked at, so an error's body is returned too. An empty body gives an
  // empty string, which differs from none.
  return reply.substr(blank + 4);
}

}  // namespace tulvo::shell
