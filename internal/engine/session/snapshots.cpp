// Copies of a timeline from just before edits that can take material out,
// kept in snapshots/<id>/<rev>.json, and restoring one as a new step.
#include <fmt/format.h>

#include <algorithm>

#include "internal/engine/checks/checks.h"
#include "internal/engine/eval/filters.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/session/files.h"
#include "internal/engine/session/history.h"
#include "internal/engine/session/timeline_store.h"
#include "internal/jsonform/record.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

// How many snapshot files a timeline keeps; beyond that the lowest revisions go first.
constexpr size_t kSnapshots = 50;

// The revision a snapshot file's name stands for, or none.
std::optional<int64_t> revOf(const std::string& name) {
  // A bare ".json" is turned away here, as it has no digits and would otherwise read as revision
  // 0.
  if (name.size() <= 5 || !name.ends_with(".json")) return std::nullopt;
  int64_t n = 0;
  // Stops before the ending: "12.json" has 7 characters, so i takes 0 and 1 and the result is 12.
  for (size_t i = 0; i + 5 < name.size(); ++i) {
    // The bound is tested before multiplying. n is then at most 2^50, and ten times that plus a
    // digit still fits in 64 bits.
    if (name[i] < '0' || name[i] > '9' || n > (int64_t{1} << 50)) return std::nullopt;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

}  // namespace

void TimelineStore::snapshot(const std::string& id, int64_t rev, const Timeline& t,
                             const std::string& label, const std::string& who) {
  const std::string dir = file("snapshots/" + id);
  folder_.sweptBefore("snapshots/" + id);
  errs::Status st = safefile::MakeDirs(dir, 0755);
  // If the folder can't be made, the write is skipped and st carries that failure on to the report
  // below.
  if (st) {
    snapFile f;
    f.rev = rev;
    f.before = label;
    f.by = who;
    f.time = textfmt::NowRFC3339Nano();
    f.length = Length(t);
    f.clips = static_cast<int64_t>(t.clips.size());
    f.timeline = t;
    st = safefile::Write(fmt::format("{}/{}.json", dir, rev), jsonform::toJSON(f), 0644);
  }
  // Reached on success and failure alike; the caller gets no status back from this method.
  folder_.saved("snapshot/" + id, id, "The snapshot of " + said(id) + " from before this edit", st);
  // After a failed write the older snapshots are left alone.
  if (!st) return;
  std::vector<int64_t> revs = snapRevs(id);
  // The revisions are in ascending order, so with 52 of them the first two are removed. Adding on
  // the left avoids an unsigned subtraction that would wrap with fewer than 50. A failed removal
  // is ignored.
  for (size_t i = 0; i + kSnapshots < revs.size(); ++i)
    (void)files::remove(fmt::format("{}/{}.json", dir, revs[i]));
}

std::vector<int64_t> TimelineStore::snapRevs(const std::string& id) const {
  std::vector<int64_t> out;
  for (const std::string& n : files::names(file("snapshots/" + id)))
    if (auto r = revOf(n)) out.push_back(*r);
  // Sorted as numbers, since by name 10 would come before 9.
  std::sort(out.begin(), out.end());
  return out;
}

errs::Result<snapFile> TimelineStore::readSnap(const std::string& id, int64_t rev) const {
  auto bytes = safefile::Read(file(fmt::format("snapshots/{}/{}.json", id, rev)),
                              safefile::kRecordLimit, jsonform::kReadPadding);
  if (!bytes) return errs::Error(fmt::format("no snapshot at revision {}", rev));
  snapFile f;
  // A record without a timeline counts as unreadable, which lets restore use f->timeline without
  // checking it.
  if (!jsonform::fromPaddedJSON(*bytes, f) || !f.timeline)
    return errs::Error(fmt::format("the snapshot at revision {} is unreadable", rev));
  return f;
}

errs::Result<std::vector<SnapshotInfo>> TimelineStore::snapshots(const std::string& id) const {
  if (!live(id)) return ErrNoTimeline();
  std::vector<SnapshotInfo> out;
  std::vector<int64_t> revs = snapRevs(id);
  // Walks backwards to list the newest first.
  for (auto it = revs.rbegin(); it != revs.rend(); ++it) {
    auto f = readSnap(id, *it);
    // One unreadable file is left out and doesn't fail the whole list.
    if (!f) continue;
    out.push_back({f->rev, f->before, f->by, f->time, f->length, f->clips});
  }
  return out;
}

errs::Result<Result> TimelineStore::restore(const std::string& id, int64_t rev,
                                            const std::string& who) {
  state* st = live(id);
  if (!st) return ErrNoTimeline();
  Result r;
  // Set early so that the answer for a missing or unreadable snapshot still tells the current
  // revision. That case returns a Result with an error status, while an unknown timeline returns
  // an error in place of a Result.
  r.revision = st->rev;
  auto f = readSnap(id, rev);
  if (!f) {
    r.status = Outcome::error;
    r.error = f.error().message();
    return r;
  }
  // Moves just the timeline out of the record; its label is still needed for the step's name
  // below.
  auto next = std::make_shared<Timeline>(std::move(*f->timeline));
  dropFilters(*next);
  // A snapshot from before a media removal holds the removed clips.
  if (comingBack_) comingBack_(*next);
  return landWhole(id, *st, std::move(next), "Restore to before \u201c" + f->before + "\u201d",
                   who);
}

}  // namespace tulvo::engine
