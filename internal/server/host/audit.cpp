#include "internal/server/host/audit.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <fmt/format.h>

#include "internal/engine/session/engine.h"
#include "internal/logtail/log.h"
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

std::mutex auditMu;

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
  std::string line = jsonform::toJSON(rec) + "\n";
  namespace fs = std::filesystem;
  fs::path dir = fs::path(e->Dir()) / "log";
  std::lock_guard l(auditMu);
  std::error_code ec;
  fs::create_directories(dir, ec);
  std::ofstream out(dir / "audit.jsonl", std::ios::app | std::ios::binary);
  if (!out) return logtail::Logf("scripts: couldn't open the audit log: {}", std::strerror(errno));
  out << line;
  out.flush();
  if (!out) logtail::Logf("scripts: couldn't write the audit line: {}", std::strerror(errno));
}

}  // namespace tulvo::server
