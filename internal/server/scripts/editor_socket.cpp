/*
 * Offers the editor's TCP address as a Unix socket in a folder of its own and carries bytes both
 * ways. Open fills in the whole state and then starts one accepting thread, which gives every
 * connection a relay thread. The mutex guards the closing flag, the live count and the connection
 * list; the address and descriptors are set before any thread starts. Destroying the object wakes
 * and joins the threads before the descriptors are closed and the folder is removed.
 */
#include "internal/server/scripts/editor_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tulvo::scripts {

namespace fs = std::filesystem;

namespace {

// Reads errno, so it has to be called straight after the call that failed.
errs::Error sysErr(const std::string& op, const std::string& what) {
  return errs::Error::System(op, what, std::error_code(errno, std::generic_category()));
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  // Marks the descriptor as closed, so a second call does nothing instead of closing a number that
  // may have been given out again.
  fd = -1;
}

// Sends all of it; false when the peer is gone.
bool sendAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a peer that has gone
    // into an error here; otherwise SIGPIPE could end the process.
    const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

}  // namespace

struct EditorSocket::State {
  std::string folder, socket;
  sockaddr_storage editor{};
  socklen_t editorLen = 0;
  int listenFd = -1;
  int wake[2] = {-1, -1};  // written once at the end: every poll then wakes

  std::mutex mu;
  std::condition_variable freed;
  bool closing = false;
  int live = 0;
  struct Conn {
    std::thread t;
    bool done = false;
  };
  // A list keeps its elements in place as others come and go, which the relay threads rely on,
  // since each holds a pointer to its own entry.
  std::list<Conn> conns;
  std::thread acceptor;

  void relay(int client, Conn* self) {
    // Each client gets its own connection to the editor. If that fails, both directions start out
    // closed, the loop is skipped and the client is simply hung up on.
    int up = ::socket(editor.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (up >= 0 && ::connect(up, reinterpret_cast<const sockaddr*>(&editor), editorLen) != 0)
      closeFd(up);
    // Each side's end of writing passes on to the other; both ended, or
    // either gone, ends the connection.
    bool open[2] = {up >= 0, up >= 0};
    const int from[2] = {client, up}, to[2] = {up, client};
    std::vector<char> buf(64 << 10);
    while (open[0] || open[1]) {
      // poll ignores a descriptor of -1. A side that has reached its end would otherwise stay
      // readable and keep the loop spinning.
      pollfd fds[3] = {
          {open[0] ? client : -1, POLLIN, 0}, {open[1] ? up : -1, POLLIN, 0}, {wake[0], POLLIN, 0}};
      if (::poll(fds, 3, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[2].revents) break;
      bool broken = false;
      for (int i = 0; i < 2 && !broken; ++i) {
        if (!fds[i].revents) continue;
        const ssize_t n = ::recv(from[i], buf.data(), buf.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) {
          broken = !sendAll(to[i], buf.data(), size_t(n));
        } else if (n == 0) {
          // Passes on the end of one direction only, so a client that has finished sending still
          // receives the rest of the answer.
          open[i] = false;
          ::shutdown(to[i], SHUT_WR);
        } else {
          broken = true;
        }
      }
      if (broken) break;
    }
    ::close(client);
    closeFd(up);
    std::lock_guard lock(mu);
    --live;
    self->done = true;
    freed.notify_all();
  }

  void accepting() {
    for (;;) {
      {
        std::unique_lock lock(mu);
        // At the limit nothing more is accepted, and further callers wait in the listener's queue
        // until a relay ends.
        freed.wait(lock, [&] { return closing || live < kEditorConnections; });
        if (closing) return;
        // Connections that ended are joined here, so a long run's many
        // calls keep no threads.
        for (auto it = conns.begin(); it != conns.end();) {
          // A relay sets done under the mutex as its last work, so joining it while holding that
          // mutex can't deadlock.
          if (it->done) {
            it->t.join();
            it = conns.erase(it);
          } else {
            ++it;
          }
        }
      }
      pollfd fds[2] = {{listenFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        // Out of descriptors or memory: wait a little (or for the end)
        // rather than spin on a listener that stays readable.
        if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) {
          pollfd end = {wake[0], POLLIN, 0};
          if (::poll(&end, 1, 100) > 0) return;
        }
        continue;
      }
      // Held until the thread is stored in its entry, so a relay that ends at once can't be marked
      // done, and then joined, before that.
      std::lock_guard lock(mu);
      ++live;
      Conn& c = conns.emplace_back();
      c.t = std::thread([this, client, &c] { relay(client, &c); });
    }
  }

  ~State() {
    // Not joinable when Open gave up early; then there are only descriptors and perhaps a folder
    // to clear away.
    if (acceptor.joinable()) {
      {
        std::lock_guard lock(mu);
        closing = true;
      }
      freed.notify_all();
      // The byte is never read, so the pipe stays readable for every thread that polls it.
      const char one = 1;
      (void)!::write(wake[1], &one, 1);
      // The acceptor goes first, so no entry can be added while the relays are joined.
      acceptor.join();
    }
    for (Conn& c : conns) c.t.join();
    closeFd(listenFd);
    closeFd(wake[0]);
    closeFd(wake[1]);
    if (!folder.empty()) {
      std::error_code ec;
      fs::remove_all(folder, ec);
    }
  }
};

EditorSocket::EditorSocket(std::unique_ptr<State> st) : st_(std::move(st)) {}
EditorSocket::~EditorSocket() = default;
const std::string& EditorSocket::Folder() const { return st_->folder; }

errs::Result<std::unique_ptr<EditorSocket>> EditorSocket::Open(const std::string& url) {
  std::string_view addr = url;
  if (addr.starts_with("http://")) addr.remove_prefix(7);
  if (const size_t slash = addr.find('/'); slash != std::string_view::npos)
    addr = addr.substr(0, slash);
  // Searches from the end, since an IPv6 host has colons of its own; its brackets are taken off
  // below, before the lookup.
  const size_t colon = addr.rfind(':');
  if (colon == std::string_view::npos || colon + 1 == addr.size())
    return errs::Error("the editor's address " + url + " names no port");
  std::string host(addr.substr(0, colon)), port(addr.substr(colon + 1));
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (host.empty()) host = "127.0.0.1";

  // Owns what has been made so far, so each early return below cleans up through its destructor.
  auto st = std::make_unique<State>();
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0 || !found)
    return errs::Error("the editor's address " + url + " can't be read: " + ::gai_strerror(rc));
  std::memcpy(&st->editor, found->ai_addr, found->ai_addrlen);
  st->editorLen = found->ai_addrlen;
  ::freeaddrinfo(found);

  std::error_code ec;
  std::string name = (fs::temp_directory_path(ec) / "tulvo-editor-XXXXXX").string();
  if (ec) return errs::Error::System("find the temporary folder for", "a script's socket", ec);
  // mkdtemp replaces the X's in place, so name is the real path from here on.
  if (!::mkdtemp(name.data())) return sysErr("make", name);
  st->folder = name;  // mkdtemp makes it 0700: only the backend's user reaches in
  st->socket = (fs::path(name) / "editor.sock").string();

  sockaddr_un un{};
  un.sun_family = AF_UNIX;
  // A path exactly as long as the field is refused too, because the closing zero byte needs room.
  if (st->socket.size() >= sizeof(un.sun_path))
    return errs::Error("the temporary folder's path is too long for a script's socket: " +
                       st->socket);
  std::memcpy(un.sun_path, st->socket.c_str(), st->socket.size() + 1);
  st->listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (st->listenFd < 0) return sysErr("make", "a script's socket");
  if (::bind(st->listenFd, reinterpret_cast<const sockaddr*>(&un), sizeof(un)) != 0 ||
      ::listen(st->listenFd, 64) != 0)
    return sysErr("listen on", st->socket);
  if (::pipe2(st->wake, O_CLOEXEC) != 0) return sysErr("make", "a script socket's wake pipe");
  // The state stays at the same heap address when its owner is moved, so the thread can keep this
  // pointer.
  State* raw = st.get();
  st->acceptor = std::thread([raw] { raw->accepting(); });
  return std::unique_ptr<EditorSocket>(new EditorSocket(std::move(st)));
}

}  // namespace tulvo::scripts
