/*
 * Marks a project folder as being edited with a small JSON file that names the host, the process
 * and the time of writing. HoldLock writes it and starts a detached thread that rewrites it every
 * kLockEvery, so the time stays recent while the project is held. HeldBy reads the file back and
 * judges another holder's claim by its age, and by its process when the host is the same. The
 * threads and DropLock share the stop flags in Holding, under its mutex.
 */
#include "internal/server/host/edit_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/safefile/open.h"
#include "internal/safefile/read.h"

namespace tulvo::server {

namespace {

namespace fs = std::filesystem;
using clock_t_ = std::chrono::system_clock;

struct lockFile {
  std::string host;
  int64_t pid = 0;
  std::string at;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("host", &lockFile::host), field("pid", &lockFile::pid),
                      field("at", &lockFile::at)};
  }
};

std::string lockPath(const std::string& dir) { return (fs::path(dir) / ".editing").string(); }

std::string hostName() {
  // The zeroed buffer and the byte held back keep the name terminated even when it is cut short.
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

// RFC 3339 in UTC with up to nine fractional digits, trailing zeros dropped.
std::string stamp(clock_t_::time_point t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  std::time_t secs = ns / 1000000000;
  int64_t frac = ns % 1000000000;
  std::tm u{};
  gmtime_r(&secs, &u);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &u);
  std::string out = buf;
  if (frac > 0) {
    // A quarter second is 250000000, which trims to "25" and gives ".25Z". The padding keeps
    // leading zeros, and a fraction above zero has a digit that stops the trimming.
    std::string f = fmt::format("{:09d}", frac);
    while (f.back() == '0') f.pop_back();
    out += "." + f;
  }
  return out + "Z";
}

std::optional<clock_t_::time_point> parseStamp(const std::string& s) {
  std::tm u{};
  std::istringstream in(s);
  in >> std::get_time(&u, "%Y-%m-%dT%H:%M:%S");
  if (in.fail()) return std::nullopt;
  int64_t nanos = 0;
  std::string rest;
  std::getline(in, rest);
  std::size_t i = 0;
  if (i < rest.size() && rest[i] == '.') {
    int digits = 0;
    // ".25" leaves nanos at 25 with two digits, and the seven multiplications below make it
    // 250000000. Digits past the ninth are counted but not added.
    for (++i; i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i])); ++i, ++digits)
      if (digits < 9) nanos = nanos * 10 + (rest[i] - '0');
    if (digits == 0) return std::nullopt;
    for (; digits < 9; ++digits) nanos *= 10;
  }
  // Only UTC is read: an offset such as +02:00, or text after the Z, is refused.
  if (rest.substr(i) != "Z") return std::nullopt;
  // The clock counts nanoseconds from 1970 and ends in 2262: a time beyond
  // either end reads as that end, still in the future or long gone.
  constexpr int64_t last =
      std::chrono::duration_cast<std::chrono::seconds>(clock_t_::duration::max()).count() - 1;
  const int64_t secs = timegm(&u);
  // last is a second short of the clock's end, so adding the nanoseconds below can't overflow.
  if (secs > last) return clock_t_::time_point::max();
  if (secs < 0) return clock_t_::from_time_t(0);
  return clock_t_::from_time_t(secs) + std::chrono::nanoseconds(nanos);
}

// Signal 0 tests for a process without sending anything, and EPERM means it exists under another
// user. Zero and negative ids are ruled out first because kill takes them as groups of processes.
bool alive(int64_t pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

// The rewriting tasks by folder; DropLock ends a folder's task before the
// file goes, so a closed project leaves no lock behind.
struct Holding {
  std::mutex mu;
  std::condition_variable cv;
  std::map<std::string, std::shared_ptr<bool>> stop;
};

Holding& holding() {
  static Holding h;
  return h;
}

}  // namespace

void WriteLock(const std::string& dir) {
  std::string body =
      jsonform::toJSON(lockFile{hostName(), int64_t(::getpid()), stamp(clock_t_::now())});
  auto fd = safefile::Open(lockPath(dir), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!fd) return;
  (void)!::write(*fd, body.data(), body.size());
  ::close(*fd);
}

std::optional<LockRecord> HeldBy(const std::string& dir) {
  auto text = safefile::Read(lockPath(dir), safefile::kSettingsLimit);
  if (!text) return std::nullopt;
  lockFile f;
  if (!jsonform::fromJSON(*text, f)) return std::nullopt;
  auto at = parseStamp(f.at);
  if (!at) return std::nullopt;
  // A process id means something only on its own host, so a lock from elsewhere is judged by age
  // alone.
  if (f.host == hostName() && (f.pid == ::getpid() || !alive(f.pid))) return std::nullopt;
  if (clock_t_::now() - *at > kLockFresh) return std::nullopt;
  return LockRecord{f.host, *at};
}

void DropLock(const std::string& dir) {
  {
    Holding& h = holding();
    std::lock_guard l(h.mu);
    // The thread writes only while it holds mu, so once the flag is set here it can't bring the
    // file back after the removal below.
    if (auto it = h.stop.find(dir); it != h.stop.end()) {
      *it->second = true;
      h.stop.erase(it);
      h.cv.notify_all();
    }
  }
  // Another holder's fresh lock stays; this process's own, a stale or an unreadable one is
  // removed.
  if (HeldBy(dir)) return;
  std::error_code ec;
  fs::remove(lockPath(dir), ec);
}

void HoldLock(const Server&, std::shared_ptr<engine::Engine> e) {
  std::string dir = e->Dir();
  WriteLock(dir);
  auto stopped = std::make_shared<bool>(false);
  {
    Holding& h = holding();
    std::lock_guard l(h.mu);
    // An earlier thread for this folder is told to stop before its flag leaves the map, since
    // DropLock could no longer reach it.
    if (auto old = h.stop.find(dir); old != h.stop.end()) *old->second = true;
    h.stop[dir] = stopped;
    h.cv.notify_all();
  }
  // The thread copies the folder name and the flag but not the engine, so it doesn't keep the
  // engine alive.
  std::thread([dir, stopped] {
    Holding& h = holding();
    // wait_for gives up mu while it waits. A notify wakes the threads of all folders, and each
    // checks its own flag; a timeout with the flag unset rewrites the file.
    std::unique_lock l(h.mu);
    while (!h.cv.wait_for(l, kLockEvery, [&] { return *stopped; })) WriteLock(dir);
  }).detach();
}

}  // namespace tulvo::server
