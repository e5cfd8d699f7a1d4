/*
 * Keeps a JSON list in each project of what agent runs made there, rewritten whole whenever an
 * item is added. Reading and noting take the same process-wide lock and then share one helper that
 * expects it to be held. Finding the run behind a call is a separate step without that lock; an
 * empty answer means no agent was behind it, and noting with an empty run does nothing.
 */
#include "internal/server/projects/made.h"

#include <time.h>

#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "internal/engine/session/engine.h"
#include "internal/jsonform/writer.h"
#include "internal/logtail/log.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/server/projects/asking.h"

namespace tulvo::projects {

namespace {

// One lock for the made records of every project: the read-modify-write of
// one note must not interleave with another's.
std::mutex madeMu;

// Call this with madeMu held; it doesn't lock by itself. On failure it returns a new empty record,
// so nothing half-read is passed on.
MadeRecord readLocked(const std::string& projectDir) {
  MadeRecord record;
  if (auto st = safefile::ReadJSON(MadePath(projectDir), record); !st) {
    logtail::Logf("clean-up: the list of what the agent made: {}", st.error().message());
    return {};
  }
  return record;
}

}  // namespace

std::string AgentDir(const std::string& projectDir) { return projectDir + "/agent"; }

std::string MadePath(const std::string& projectDir) { return AgentDir(projectDir) + "/made.json"; }

std::string LocalTime(std::chrono::system_clock::time_point t) {
  const time_t secs = std::chrono::system_clock::to_time_t(t);
  struct tm local {};
  ::localtime_r(&secs, &local);
  char day[32];
  std::strftime(day, sizeof day, "%Y-%m-%dT%H:%M:%S", &local);
  // tm_gmtoff is in seconds east of UTC, so this is minutes. An offset of -12600 seconds gives
  // -210, written as "-03:30": the sign is chosen on its own and labs keeps it out of both
  // numbers.
  const long offset = local.tm_gmtoff / 60;
  if (offset == 0) return std::string(day) + "Z";
  return fmt::format("{}{}{:02}:{:02}", day, offset < 0 ? '-' : '+', std::labs(offset) / 60,
                     std::labs(offset) % 60);
}

MadeRecord ReadMade(const std::string& projectDir) {
  std::lock_guard lock(madeMu);
  return readLocked(projectDir);
}

void NoteMade(const server::Server& s, const std::string& run, const std::string& kind,
              const std::string& id, const std::string& name) {
  if (run.empty() || id.empty()) return;
  auto e = s.Engine();
  if (!e) return;
  const std::string dir = e->Dir();
  std::lock_guard lock(madeMu);
  // The record is read again under the lock, so items noted by other threads aren't lost when the
  // whole file is rewritten.
  MadeRecord record = readLocked(dir);
  // The first note wins: a later one for the same kind and id changes neither the name nor the
  // run.
  for (const MadeItem& item : record.items)
    if (item.kind == kind && item.id == id) return;
  record.items.push_back(MadeItem{.kind = kind,
                                  .id = id,
                                  .name = name,
                                  .run = run,
                                  .time = LocalTime(std::chrono::system_clock::now())});
  errs::Status st = safefile::MakeDirs(AgentDir(dir), 0755);
  // Written only when the agent folder is there, so st carries whichever step failed first into
  // the log.
  if (st) st = safefile::Write(MadePath(dir), jsonform::layOut(jsonform::toJSON(record)), 0644);
  if (!st)
    logtail::Logf("cleanup: couldn't note what the agent made ({} {}): {}", kind, id,
                  st.error().message());
}

std::string AgentRunOf(const server::ToolCtx& ctx) {
  // The call's own run comes before the script's, and the token isn't looked up at all when there
  // is one.
  if (!ctx.Run.empty()) return ctx.Run;
  if (ctx.Token.empty()) return {};
  const ScriptLookup& lookup = LiveScripts();
  if (!lookup) return {};
  auto script = lookup(ctx.Token);
  return script ? script->Run : std::string();
}

}  // namespace tulvo::projects
