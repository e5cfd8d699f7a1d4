// Undo, redo and going back, and the history in history/<id>/: the index
// of steps and one write-once state file per timeline record they name.
#include "internal/engine/session/history.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include <boost/unordered/unordered_flat_set.hpp>

#include "internal/engine/checks/checks.h"
#include "internal/engine/edit/apply.h"
#include "internal/engine/eval/filters.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/session/files.h"
#include "internal/engine/session/timeline_store.h"
#include "internal/jsonform/record.h"
#include "internal/jsonform/writer.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

// The number of a state file's name s<N>.json, or 0.
int64_t stateNumber(std::string_view name) {
  if (name.size() < 7 || name[0] != 's' || !name.ends_with(".json")) return 0;
  int64_t n = 0;
  for (size_t i = 1; i + 5 < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || n > (int64_t{1} << 50)) return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

// How many state files a history folder holds.
size_t statesIn(const std::string& dir) {
  size_t n = 0;
  for (const std::string& name : files::names(dir)) n += stateNumber(name) > 0;
  return n;
}

// The timeline a state file holds, or why it can't be used.
errs::Result<std::shared_ptr<Timeline>> readState(const std::string& path) {
  auto bytes = safefile::Read(path, safefile::kRecordLimit, jsonform::kReadPadding);
  if (!bytes) return errs::Error(bytes.error().cause());
  if (bytes->empty()) return errs::Error("it is empty");
  auto t = std::make_shared<Timeline>();
  if (errs::Status s = jsonform::fromPaddedJSON(*bytes, *t); !s) return s.error();
  if (!Usable(*t)) return errs::Error("it has no tracks, or was made by an older editor");
  dropFilters(*t);
  return t;
}

// The cut as the history compares it with the timeline file: the name may
// change without a step, and undo stamps a fresh change time on its copy.
std::string contentOf(const Timeline& t) {
  Timeline c = t;
  c.name.clear();
  c.updated.clear();
  return jsonform::toJSON(c);
}

}  // namespace

errs::Result<Result> TimelineStore::travel(const std::string& id, const std::string& who,
                                           bool back) {
  state* st = live(id);
  if (!st) return ErrNoTimeline();
  readSteps(id, *st);
  auto& from = back ? st->undo : st->redo;
  auto& to = back ? st->redo : st->undo;
  Result r;
  r.revision = st->rev;
  if (from.empty()) {
    r.status = Outcome::error;
    r.error = back ? "nothing to undo" : "nothing to redo";
    return r;
  }
  Step s = from.back();
  auto there =
      back ? stateOf(id, *st, s->before, s->beforeFile) : stateOf(id, *st, s->after, s->afterFile);
  if (!there) {
    r.status = Outcome::error;
    r.error = there.error().message();
    return r;
  }
  before was = beforeOf(*st);
  from.pop_back();
  const auto now = std::chrono::system_clock::now();
  auto next = std::make_shared<Timeline>(Clone(**there));
  next->updated = textfmt::RFC3339(now);
  if (comingBack_) comingBack_(*next);
  r.checks = checksTo(*st, next);
  r.effects = effects(*st->cur, *next);
  ++st->rev;
  to.push_back(s);
  auto entry = std::make_shared<step>();
  entry->rev = st->rev;
  entry->label = (back ? "Undo " : "Redo ") + s->label;
  entry->by = who.empty() ? "you" : who;
  entry->time = textfmt::RFC3339Nano(now);
  st->log.push_back(entry);
  while (st->log.size() > kLogSteps) st->log.pop_front();
  st->cur = next;
  const Encoded made = st->written.encode(st->cur);
  Event e;
  e.type = "timeline";
  e.timeline = id;
  e.rev = st->rev;
  e.by = entry->by;
  e.label = entry->label;
  if (errs::Status w = saveStep(id, *st, std::move(was), true, *entry, made, e); !w)
    return w.error();
  if (moves_) moves_->travelled(id, s->rev, back, who);
  r.status = Outcome::ok;
  r.new_revision = st->rev;
  r.timeline = std::move(next);
  r.timeline_json = made.compact;
  return r;
}

errs::Result<Result> TimelineStore::backTo(const std::string& id, int64_t rev,
                                           const std::string& who) {
  state* st = live(id);
  if (!st) return ErrNoTimeline();
  readSteps(id, *st);
  Result r;
  r.revision = st->rev;
  if (rev == st->rev) {
    r.status = Outcome::error;
    r.error = "the timeline is already there";
    return r;
  }
  Step found;
  for (const auto* list : {&st->undo, &st->redo}) {
    for (const Step& s : *list)
      if (s->rev == rev && s->goesBack()) {
        found = s;
        break;
      }
    if (found) break;
  }
  if (!found) {
    r.status = Outcome::error;
    r.error = fmt::format("revision {} is no longer kept", rev);
    return r;
  }
  auto there = stateOf(id, *st, found->after, found->afterFile);
  if (!there) {
    r.status = Outcome::error;
    r.error = there.error().message();
    return r;
  }
  auto next = std::make_shared<Timeline>(Clone(**there));
  if (comingBack_) comingBack_(*next);
  return landWhole(id, *st, std::move(next), "Go back to \u201c" + found->label + "\u201d", who);
}

errs::Result<engine::Result> TimelineStore::landWhole(const std::string& id, state& st,
                                                      std::shared_ptr<Timeline> next,
                                                      std::string label, const std::string& who) {
  next->id = st.cur->id;
  next->name = st.cur->name;
  engine::Result r;
  r.revision = st.rev;
  r.checks = checksTo(st, next);
  r.effects = effects(*st.cur, *next);
  step s;
  s.label = std::move(label);
  s.by = who.empty() ? "you" : who;
  auto compact = commit(id, st, next, std::move(s));
  if (!compact) return compact.error();
  r.status = Outcome::ok;
  r.new_revision = st.rev;
  r.timeline = std::move(next);
  r.timeline_json = std::move(*compact);
  return r;
}

errs::Result<History> TimelineStore::history(const std::string& id, int64_t since) {
  state* st = live(id);
  if (!st) return ErrNoTimeline();
  readSteps(id, *st);
  engine::History h;
  h.revision = st->rev;
  h.steps = this->since(id, *st, since);
  if (!st->undo.empty()) h.undo = st->undo.back()->label;
  if (!st->redo.empty()) h.redo = st->redo.back()->label;
  for (const auto* list : {&st->undo, &st->redo})
    for (const Step& s : *list)
      if (s->goesBack() && s->rev != st->rev) h.back.push_back(s->rev);
  std::sort(h.back.begin(), h.back.end());
  h.back.erase(std::unique(h.back.begin(), h.back.end()), h.back.end());
  return h;
}

errs::Status TimelineStore::saveHistory(const std::string& id, state& st, const Encoded& made,
                                        safefile::Group::Commit& c) {
  readSteps(id, st);
  const std::string dir = file("history/" + id);
  if (errs::Status s = safefile::MakeDirs(dir, 0755); !s) return s;

  // The names the steps refer to, each held by snaps or by its step.
  boost::unordered_flat_set<std::string_view> kept;
  kept.reserve(2 * (st.undo.size() + st.redo.size()) + 2);
  static const std::string none;
  // The name of a record's state file, writing the file the first time a
  // step refers to the record.
  auto nameOf = [&](const Record& rec) -> const std::string& {
    if (!rec) return none;
    if (auto it = st.snaps.find(rec); it != st.snaps.end()) {
      kept.insert(it->second);
      return it->second;
    }
    std::string name;
    do name = fmt::format("s{}.json", ++st.nsnap);
    while (files::exists(dir + "/" + name));
    // Its lineage lets it go over the spare of a state many steps older
    // comparing only what the steps between changed.
    if (rec == st.cur && made.compact)
      c.write(dir + "/" + name, made.compact, 0644, made.compactFrom);
    else
      c.write(dir + "/" + name, jsonform::toJSON(*rec), 0644);
    const std::string& held = st.snaps.emplace(rec, std::move(name)).first->second;
    kept.insert(held);
    return held;
  };
  auto nameOfSide = [&](const Record& rec, const std::string& stored) -> const std::string& {
    if (rec) return nameOf(rec);
    kept.insert(stored);
    return stored;
  };
  // A step's entry, encoded again only when the state files it names are
  // not the ones it was encoded with: the same bytes as its diskStep
  // record, with the commands as they are stored.
  auto disk = [&](const Step& s) -> std::string_view {
    const std::string& before = nameOfSide(s->before, s->beforeFile);
    const std::string& after = nameOfSide(s->after, s->afterFile);
    step::entry& entry = s->indexed;
    const bool same = entry.before == before && entry.after == after;
    if (same && entry.text.empty() && !entry.read.empty()) return s->of(entry.read);
    if (entry.text.empty() || !same) {
      entry.read = {};
      entry.text.clear();
      jsonform::Writer w(entry.text);
      w.beginObject();
      w.key("rev");
      w.integer(s->rev);
      w.key("label");
      w.string(s->label);
      w.key("by");
      w.string(s->by);
      if (!s->agent.empty()) {
        w.key("agent");
        w.string(s->agent);
      }
      w.key("time");
      w.string(s->time);
      entry.ops = {};
      if (s->hasCommands()) {
        w.key("ops");
        if (!s->stored.empty()) {
          w.raw(s->of(s->stored));
        } else {
          const size_t at = entry.text.size();
          jsonform::write(w, s->ops);
          entry.ops = {at, entry.text.size() - at};
        }
      }
      for (const auto& [key, name] : {std::pair{"before", &before}, std::pair{"after", &after}})
        if (!name->empty()) {
          w.key(key);
          w.string(*name);
        }
      w.endObject();
      entry.before = before;
      entry.after = after;
    }
    return entry.text;
  };
  auto logged = [](const Step& s) -> std::string_view {
    if (!s->loggedRead.empty()) return s->of(s->loggedRead);
    if (s->logged.empty()) s->logged = s->logEntry();
    return s->logged;
  };

  // The same bytes as the diskHistory record written whole, its entries
  // gathered first so that the text is made at its length at once.
  std::vector<std::string_view> undoEntries, redoEntries, logEntries;
  size_t bytes = 0;
  for (auto [list, out] : {std::pair{&st.undo, &undoEntries}, std::pair{&st.redo, &redoEntries}})
    for (const Step& s : *list) bytes += out->emplace_back(disk(s)).size() + 1;
  for (const Step& s : st.log) bytes += logEntries.emplace_back(logged(s)).size() + 1;
  std::string text;
  text.reserve(bytes + st.cur->updated.size() + 128);
  jsonform::Writer w(text);
  w.beginObject();
  w.key("rev");
  w.integer(st.rev);
  w.key("updated");
  w.string(st.cur->updated);
  for (const auto& [key, list] : {std::pair{"undo", &undoEntries}, std::pair{"redo", &redoEntries},
                                  std::pair{"log", &logEntries}}) {
    w.key(key);
    w.beginArray();
    for (std::string_view entry : *list) w.raw(entry);
    w.endArray();
  }
  w.endObject();
  c.write(dir + "/index.json", std::move(text), 0644);

  for (auto it = st.snaps.begin(); it != st.snaps.end();) {
    if (kept.contains(it->second)) {
      ++it;
      continue;
    }
    c.remove(dir + "/" + it->second);
    it = st.snaps.erase(it);
  }
  std::erase_if(st.named, [&](const auto& n) {
    if (kept.contains(n.first)) return false;
    c.remove(dir + "/" + n.first);
    return true;
  });
  return {};
}

std::optional<std::string> TimelineStore::recover(const std::string& id) {
  const std::string dir = file("history/" + id);
  auto bytes = safefile::Read(dir + "/index.json");
  indexRead h;
  if (!bytes || !readIndex(*bytes, h)) return std::nullopt;
  // The newest state first: the timeline as it was last saved, then the
  // states each step made, newest to oldest.
  std::vector<std::pair<std::string, int64_t>> states;
  if (!h.redo.empty()) states.emplace_back(std::string(h.redo.back().before), h.rev);
  for (auto it = h.undo.rbegin(); it != h.undo.rend(); ++it)
    states.emplace_back(std::string(it->after),
                        it == h.undo.rbegin() && h.redo.empty() ? h.rev : it->rev);
  for (const auto& [name, rev] : states) {
    if (stateNumber(name) == 0) continue;
    auto t = readState(dir + "/" + name);
    if (!t) continue;
    (*t)->id = id;
    // Undo stamps a fresh change time on its copy of the state, which the
    // index keeps; the content is the state's.
    if (rev == h.rev) (*t)->updated = h.updated;
    add(std::move(**t));
    state& st = *tls_.at(id);
    loadHistory(id, st);
    (void)save(id, st, false, nullptr);
    return fmt::format(
        "timelines/{}.json was made again from the history of {}, as it stood at "
        "revision {}",
        id, said(id), rev);
  }
  return std::nullopt;
}

std::string TimelineStore::step::logEntry() const {
  if (!stored.empty()) return jsonform::toJSON(info());
  // The StepInfo record's bytes, its commands those its index entry holds
  // when that one wrote them: a big step's are neither copied nor written
  // out again.
  std::string out;
  jsonform::Writer w(out);
  w.beginObject();
  w.key("rev");
  w.integer(rev);
  w.key("label");
  w.string(label);
  w.key("by");
  w.string(by);
  if (!agent.empty()) {
    w.key("agent");
    w.string(agent);
  }
  w.key("time");
  w.string(time);
  if (!ops.empty()) {
    w.key("ops");
    if (!indexed.ops.empty() && indexed.ops.at + indexed.ops.size <= indexed.text.size())
      w.raw(std::string_view(indexed.text).substr(indexed.ops.at, indexed.ops.size));
    else
      jsonform::write(w, ops);
  } else {
    w.key("undo");
    w.boolean(true);
  }
  if (yours != 0) {
    w.key("yours");
    w.integer(yours);
  }
  w.endObject();
  return out;
}

errs::Status TimelineStore::step::readCommands() const {
  if (stored.empty() || commandsRead) return {};
  commandsRead = true;
  if (errs::Status s = jsonform::fromJSON(of(stored), ops); !s) {
    ops.clear();
    return s;
  }
  return {};
}

namespace {

// An index entry's step, its texts read from the index's bytes.
std::shared_ptr<TimelineStore::step> stepOf(const indexEntry& e,
                                            const std::shared_ptr<const std::string>& bytes) {
  auto s = std::make_shared<TimelineStore::step>();
  s->rev = e.rev;
  s->label = e.label;
  s->by = e.by;
  s->agent = e.agent;
  s->time = e.time;
  s->read = bytes;
  s->stored = e.ops;
  return s;
}

}  // namespace

void TimelineStore::loadHistory(const std::string& id, state& st, std::string_view laid) {
  const std::string dir = file("history/" + id);
  auto bytes = safefile::Read(dir + "/index.json", safefile::kRecordLimit, jsonform::kReadPadding);
  if (!bytes) {
    const bool missing = bytes.error().code() == std::errc::no_such_file_or_directory;
    return folder_.historyUnread(id, bytes.error(), missing ? statesIn(dir) : 0);
  }

  // The newest state is the one file read now. The writer is canonical, so
  // a state holding the very bytes the current record encodes to (or that
  // the timeline file lays out, when the open read one) is the same
  // timeline, and parsing it would tell nothing new; it is parsed when a
  // step needs it.
  auto newestIs = [&](const std::string& name) {
    auto held = safefile::Read(dir + "/" + name);
    return held && (laid.empty() ? *held == jsonform::toJSON(*st.cur) : layoutOf(laid, *held));
  };
  // A record read from its timeline file was found usable as it was read.
  auto usable = [&] { return !laid.empty() || Usable(*st.cur); };
  // A history as the editor left it, its newest state the timeline as it
  // stands, changes nothing at open: its steps are built when first needed.
  // The head passes over the entries, so the whole index is read as well:
  // damage in it is set aside and said at open, not at the first undo.
  auto sound = [&] {
    indexRead whole;
    if (!readIndex(*bytes, whole)) return false;
    for (const auto* list : {&whole.undo, &whole.redo})
      for (const indexEntry& e : *list)
        if (stateNumber(e.before) <= 0 || stateNumber(e.after) <= 0) return false;
    return true;
  };
  indexHead head;
  const bool headRead = readHead(*bytes, head);
  if (headRead &&
      (!head.steps ||
       (head.updated == st.cur->updated && usable() && stateNumber(head.before) > 0 &&
        stateNumber(head.after) > 0 && newestIs(head.redo ? head.before : head.after))) &&
      sound()) {
    st.rev = head.rev;
    st.unread = std::make_unique<std::string>(std::move(*bytes));
    return;
  }

  const std::optional<std::string> updated = stepsFrom(id, st, *bytes);
  if (!updated) {
    // The revision goes on from where the index's head left it.
    if (headRead) st.rev = head.rev;
    return;
  }
  if ((!st.undo.empty() || !st.redo.empty()) && *updated == st.cur->updated && usable() &&
      newestIs(st.undo.empty() ? st.redo.back()->beforeFile : st.undo.back()->afterFile))
    return;
  // Each one that can't be read loses at least the step that named it.
  Record known;
  while (!known && (!st.undo.empty() || !st.redo.empty())) {
    auto newest = st.undo.empty()
                      ? stateOf(id, st, st.redo.back()->before, st.redo.back()->beforeFile)
                      : stateOf(id, st, st.undo.back()->after, st.undo.back()->afterFile);
    if (newest) known = *newest;
  }
  // The change time has whole seconds, so two saves within one second
  // carry the same one: the content decides as well.
  if (*updated == st.cur->updated && (!known || contentOf(*known) == contentOf(*st.cur))) return;
  st.redo.clear();
  if (!known) return;
  ++st.rev;
  auto s = std::make_shared<step>();
  s->rev = st.rev;
  s->label = "Changes saved outside the history";
  s->by = "you";
  s->time = textfmt::NowRFC3339Nano();
  s->before = known;
  s->after = st.cur;
  st.undo.push_back(s);
  while (st.undo.size() > kUndoSteps) st.undo.pop_front();
  st.log.push_back(s);
  while (st.log.size() > kLogSteps) st.log.pop_front();
}

void TimelineStore::readSteps(const std::string& id, state& st) {
  if (!st.unread) return;
  // The open found the newest state to be the timeline as it stood, and
  // nothing has moved it since without building the steps first.
  const std::unique_ptr<std::string> text = std::move(st.unread);
  (void)stepsFrom(id, st, *text);
}

std::optional<std::string> TimelineStore::stepsFrom(const std::string& id, state& st,
                                                    const std::string& text) {
  const std::string dir = file("history/" + id);
  indexRead h;
  std::vector<size_t> twins;
  if (errs::Status s = readIndex(text, h, &twins); !s) {
    const std::string moved = "index.json.broken-" + files::stamp(std::chrono::system_clock::now());
    (void)::rename((dir + "/index.json").c_str(), (dir + "/" + moved).c_str());
    std::string msg = fmt::format(
        "The undo history of {} can't be read ({}): it starts afresh, and the old one is in {}", id,
        s.error().message(), "history/" + id + "/" + moved);
    folder_.setAside(std::move(msg));
    return std::nullopt;
  }

  // The steps keep their state files' names; a file is read when a step
  // needs it. A name that is no state file's is not followed out of the
  // folder: its step is lost now.
  std::string lost;  // the first step that can't be used, and why
  // Each entry's step, in the order of the twins.
  std::vector<std::shared_ptr<step>> made;
  made.reserve(h.undo.size() + h.redo.size());
  // Neighbouring steps name the same files.
  st.named.reserve(h.undo.size() + h.redo.size() + 1);
  auto rebuild = [&](std::vector<indexEntry>& from, std::deque<Step>& into) {
    for (indexEntry& d : from) {
      bool named = true;
      for (std::string_view name : {d.before, d.after}) {
        const int64_t n = stateNumber(name);
        named = named && n > 0;
        if (n == 0) continue;
        st.named.try_emplace(std::string(name));
        st.nsnap = std::max(st.nsnap, n);
      }
      if (!named) {
        if (lost.empty())
          lost =
              fmt::format("history/{}/index.json names no state file for revision {}", id, d.rev);
        // Older steps cannot be reached past a step whose timeline is lost.
        into.clear();
        made.emplace_back();
        continue;
      }
      auto s = stepOf(d, h.bytes);
      s->beforeFile = d.before;
      s->afterFile = d.after;
      // Written again as it was read while it names the same files.
      s->indexed = {s->beforeFile, s->afterFile, "", d.text};
      made.push_back(s);
      into.push_back(std::move(s));
    }
  };
  rebuild(h.undo, st.undo);
  rebuild(h.redo, st.redo);
  st.rev = h.rev;
  if (const size_t dropped = h.undo.size() + h.redo.size() - st.undo.size() - st.redo.size();
      dropped > 0)
    folder_.setAside(
        fmt::format("{}, so {} of the undo steps of {} are lost", lost, dropped, said(id)));
  for (size_t n = 0; n < h.log.size(); ++n) {
    indexEntry& i = h.log[n];
    // An edit's log entry is the step its undo entry is, as it was before
    // the project closed.
    if (const size_t twin = twins[n]; twin > 0 && made[twin - 1]) {
      made[twin - 1]->yours = i.yours;
      made[twin - 1]->loggedRead = i.text;
      st.log.push_back(made[twin - 1]);
      continue;
    }
    if (twins[n] > 0) {
      const size_t k = twins[n] - 1;
      i.ops = k < h.undo.size() ? h.undo[k].ops : h.redo[k - h.undo.size()].ops;
    }
    auto s = stepOf(i, h.bytes);
    s->yours = i.yours;
    s->loggedRead = i.text;
    st.log.push_back(std::move(s));
  }
  return std::move(h.updated);
}

errs::Result<TimelineStore::Record> TimelineStore::stateOf(const std::string& id, state& st,
                                                           const Record& held,
                                                           const std::string& name) {
  if (held) return held;
  Record& rec = st.named[name];
  if (rec) return rec;
  auto t = readState(file("history/" + id + "/" + name));
  if (!t) {
    return errs::Error(
        lose(id, st, name,
             fmt::format("history/{}/{} can't be read ({})", id, name, t.error().message())));
  }
  // A state read from its file shares with the timeline as it stands the
  // clips they hold alike, as the revisions of one session do.
  (*t)->clips.shareFrom(st.cur->clips, [](const Clip& c) -> std::string_view { return c.id; });
  rec = std::move(*t);
  st.snaps.emplace(rec, name);
  return rec;
}

std::string TimelineStore::lose(const std::string& id, state& st, const std::string& name,
                                const std::string& why) {
  size_t dropped = 0;
  for (auto* list : {&st.undo, &st.redo}) {
    // Older steps cannot be reached past a step whose timeline is lost.
    auto past = std::find_if(list->rbegin(), list->rend(), [&](const Step& s) {
      return s->beforeFile == name || s->afterFile == name;
    });
    const auto n = std::distance(past, list->rend());
    list->erase(list->begin(), list->begin() + n);
    dropped += static_cast<size_t>(n);
  }
  // The file stays where it is, as a file that can't be read does.
  st.named.erase(name);
  std::string msg =
      fmt::format("{}, so {} of the undo steps of {} are lost", why, dropped, said(id));
  folder_.setAside(msg);
  return msg;
}

void TimelineStore::readAll(const std::string& id, state& st) {
  readSteps(id, st);
  for (auto* list : {&st.undo, &st.redo}) {
    // Newest first: a lost file drops this step and the ones before it.
    for (size_t i = list->size(); i-- > 0;) {
      const Step s = (*list)[i];
      if (s->before && s->after) continue;
      auto b = stateOf(id, st, s->before, s->beforeFile);
      auto a = b ? stateOf(id, st, s->after, s->afterFile) : b;
      if (!a) break;
      auto whole = std::make_shared<step>(*s);
      whole->before = std::move(*b);
      whole->after = std::move(*a);
      whole->beforeFile.clear();
      whole->afterFile.clear();
      (*list)[i] = std::move(whole);
    }
  }
}

}  // namespace tulvo::engine
