#include "internal/server/host/audit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "internal/engine/session/engine.h"
#include "internal/logtail/log.h"
#include "internal/safefile/open.h"
#include "internal/server/host/recent.h"

namespace tulvo::server {

namespace {

std::string base36(uint64_t v) {
  std::string out;
  do {
    out.insert(out.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36]);
    v /= 36;
  } while (v);
  return out;
}

// The audit logs kept open, by project folder: opening the file for every
// line cost more than writing it when the disk is busy.
std::mutex auditMu;
std::map<std::string, int> kept;  // under auditMu

// Whether fd is still the file at path: one moved away or removed is
// opened afresh.
bool stillAt(int fd, const std::string& path) {
  struct stat named {}, held {};
  return ::stat(path.c_str(), &named) == 0 && ::fstat(fd, &held) == 0 &&
         named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

void letGo(std::map<std::string, int>::iterator it) {
  ::close(it->second);
  kept.erase(it);
}

}  // namespace

std::string ExecID() {
  static std::atomic<uint64_t> count{0};
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  return fmt::format("x{}-{}", base36(uint64_t(ms)), ++count);
}

void Audit(const Server& s, AuditRec rec) {
  auto e = s.Engine();
  if (!e) return;
  rec.time = nowStamp();
  if (!rec.args.is_null()) {
    std::string text = jsonform::toJSON(rec.args);
    if (text.size() > 16384) rec.args = fmt::format("{} bytes", text.size());
  }
  const std::string line = jsonform::toJSON(rec) + "\n";
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(e->Dir()) / "log";
  const std::string path = (dir / "audit.jsonl").string();
  std::lock_guard l(auditMu);
  auto it = kept.find(e->Dir());
  if (it != kept.end() && !stillAt(it->second, path)) {
    letGo(it);
    it = kept.end();
  }
  if (it == kept.end()) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // A named pipe or a device in the file's place is refused, not waited on.
    auto fd = safefile::Open(path, O_WRONLY | O_APPEND | O_CREAT, 0666);
    if (!fd) return logtail::Logf("scripts: couldn't open the audit log: {}", fd.error().message());
    it = kept.emplace(e->Dir(), *fd).first;
  }
  // O_APPEND puts the line after whatever else was appended meanwhile.
  for (size_t done = 0; done < line.size();) {
    const ssize_t n = ::write(it->second, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      logtail::Logf("scripts: couldn't write the audit line: {}",
                    std::strerror(n < 0 ? errno : EIO));
      letGo(it);
      return;
    }
    done += static_cast<size_t>(n);
  }
  // A project parked or closed since its engine was taken has let go of
  // its log already, and must not hold it again.
  if (s.Engine() != e) letGo(it);
}

void CloseAudit(const std::string& dir) {
  std::lock_guard l(auditMu);
  if (auto it = kept.find(dir); it != kept.end()) letGo(it);
}

}  // namespace tulvo::server
