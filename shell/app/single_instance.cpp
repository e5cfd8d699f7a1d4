/*
 * Decides at start whether this process is the user's one shell, and carries arguments from later
 * starts to it over a UNIX socket. claim_instance connects first: a listening peer of the same
 * user gets the arguments and folder as one JSON object. When that fails it replaces the socket
 * file and returns a listening descriptor, from which read_hand_over accepts one peer a call. Both
 * ends compare the peer's user id before arguments pass.
 */
#include "shell/app/single_instance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

namespace tulvo::shell {

namespace {

bool addressOf(const std::string& path, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  // The copy includes the closing zero, so a path that exactly fills sun_path is already too long.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool sendAll(int fd, const std::string& text) {
  for (size_t sent = 0; sent < text.size();) {
    // One send may take only part of the text, hence the loop. MSG_NOSIGNAL makes a peer that hung
    // up an error here instead of a SIGPIPE that ends the process.
    ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string instance_socket_path() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // /tmp is shared between users; the user id in the name keeps their sockets apart.
  std::string dir = runtime && runtime[0] == '/' ? runtime : "/tmp";
  return dir + "/io.tulvolabs.editor-" + std::to_string(::getuid()) + ".sock";
}

Instance claim_instance(const std::string& path, const std::vector<std::string>& args,
                        const std::string& cwd) {
  sockaddr_un addr;
  // First but with an empty listener: the shell still starts, and later starts cannot reach it.
  if (!addressOf(path, addr)) return {true, {}};
  osproc::Fd peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (peer && ::connect(peer.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    ucred cred{};
    socklen_t len = sizeof cred;
    // Only a shell of this user gets the arguments.
    if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
        cred.uid == ::getuid()) {
      std::string message = nlohmann::json({{"args", args}, {"cwd", cwd}}).dump() + "\n";
      if (sendAll(peer.get(), message)) {
        ::shutdown(peer.get(), SHUT_WR);
        // The half-close above ends the receiver's read loop. This waits at most 2 s for its "ok",
        // and a missing answer still counts as handed over.
        pollfd p{peer.get(), POLLIN, 0};
        (void)::poll(&p, 1, 2000);
        return {false, {}};
      }
    }
  }
  // No running shell answers: a socket file left by one that ended goes.
  ::unlink(path.c_str());
  osproc::Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  // bind creates the file with the umask applied, so it has mode 0600 from its first moment. The
  // umask belongs to the whole process and is put back at once.
  mode_t old = ::umask(0177);
  bool bound =
      listener && ::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::umask(old);
  if (!bound || ::listen(listener.get(), 8) != 0) return {true, {}};
  ::chmod(path.c_str(), 0600);
  return {true, std::move(listener)};
}

bool read_hand_over(int listener, std::vector<std::string>& args) {
  osproc::Fd peer(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
  if (!peer) return false;
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid())
    return false;
  std::string text;
  for (;;) {
    pollfd p{peer.get(), POLLIN, 0};
    // A peer silent for 2 s is dropped, so it cannot hold the caller for good; the limit starts
    // anew with each block.
    if (::poll(&p, 1, 2000) != 1) return false;
    char block[4096];
    ssize_t n = ::recv(peer.get(), block, sizeof block, 0);
    if (n < 0) return false;
    if (n == 0) break;
    text.append(block, static_cast<size_t>(n));
    if (text.size() > (1 << 20)) return false;
  }
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object() || !j.contains("args") || !j["args"].is_array()) return false;
  // A relative path names a file from where the later start ran.
  std::string cwd = j.contains("cwd") && j["cwd"].is_string() ? j["cwd"].get<std::string>() : "";
  for (const auto& a : j["args"]) {
    if (!a.is_string()) continue;
    std::string arg = a.get<std::string>();
    // The first argument, the program, stays as sent, which relies on args being empty on entry.
    // From the folder /work/a, "../b.txt" becomes "/work/b.txt", while "-n" and "/c.txt" stay.
    if (!args.empty() && cwd.starts_with('/') && !arg.empty() && arg[0] != '/' && arg[0] != '-' &&
        !arg.starts_with("tulvoeditor:"))
      arg = (std::filesystem::path(cwd) / arg).lexically_normal().string();
    args.push_back(std::move(arg));
  }
  (void)sendAll(peer.get(), "ok\n");
  return true;
}

}  // namespace tulvo::shell
