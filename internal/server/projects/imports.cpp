/*
 * Turns paths into Import records, keeps them in one shared list and passes them through a bounded
 * line to a worker thread. Mu guards the list and the records in it, so a change is made under Mu
 * and announced by Emit after Mu is released, since Emit and Save lock it themselves. Emit writes
 * the journal before it tells the subscribers, and Resume reads that journal to queue unfinished
 * imports again. Add gathers its records under one lock, then Begin announces the whole batch
 * before sending any of it down the line.
 */
#include "internal/server/projects/imports.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/logtail/log.h"
#include "internal/project/media_names.h"
#include "internal/project/stamp.h"
#include "internal/safefile/entries.h"
#include "internal/safefile/read.h"
#include "internal/safefile/whole_path.h"
#include "internal/safefile/write.h"
#include "internal/server/core/lifecycles.h"
#include "internal/server/projects/import_fault.h"
#include "internal/server/projects/import_one.h"
#include "internal/server/projects/imports_impl.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::projects {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kNoSuchFile = "There is no such file";

bool permission(const std::error_code& ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

std::string baseName(const std::string& path) { return fs::path(path).filename().string(); }

// NotID runs first, so Lower only sees ASCII: "Day 1!" becomes "Day_1", then "day_1". A name
// without ASCII letters or digits gives an empty slug.
std::string lowerSlug(std::string_view s) { return textfmt::Lower(NotID(s)); }

// The path cleaned lexically, without a trailing separator.
std::string cleanPath(const std::string& path) {
  // "/a/b/../c/" normalises to "/a/c/" and ends as "/a/c". With the slash left on, filename()
  // would be empty and baseName would have nothing to show. The root keeps its slash through the
  // size test.
  if (path.empty()) return path;
  std::string s = fs::path(path).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// The media files under the folder, in byte order of their paths; hidden
// entries and their contents are passed over, and links to folders are not
// followed. The first entry that may not be read is noted.
void walk(const fs::path& dir, std::vector<std::string>& taken, std::string& denied) {
  std::error_code ec;
  const std::vector<fs::directory_entry> entries = safefile::SortedEntries(dir, ec);
  // A folder that can't be listed is left out and the walk goes on elsewhere. Only a refusal is
  // reported, and only the first one.
  if (ec) {
    if (permission(ec) && denied.empty()) denied = dir.string();
    return;
  }
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.')) continue;
    std::error_code sec;
    // symlink_status looks at the link itself, so a link to a folder doesn't count as a directory
    // here and a link cycle can't trap the recursion.
    if (entry.symlink_status(sec).type() == fs::file_type::directory) {
      walk(entry.path(), taken, denied);
      continue;
    }
    if (project::MediaFile(name)) taken.push_back(entry.path().string());
  }
}

}  // namespace

// Each run of other bytes becomes one underscore, and underscores at the ends are cut: " My clip
// (1).mov" gives "My_clip_1_mov". Underscores already in the text are kept as they are. A result
// put through again comes out unchanged, which Resume uses to test ids.
std::string NotID(std::string_view s) {
  std::string out;
  bool run = false;
  for (char c : s) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (ok) {
      out += c;
      run = false;
    } else if (!run) {
      out += '_';
      run = true;
    }
  }
  const size_t first = out.find_first_not_of('_');
  if (first == std::string::npos) return "";
  return out.substr(first, out.find_last_not_of('_') - first + 1);
}

// --- the queue's state -------------------------------------------------------

Imports::Imports(server::Server s) : in_(std::make_unique<impl>(*this, s)) {
  // The preparer must exist before the thread starts, because the worker wakes it.
  in_->prep = std::make_unique<prepare>(s, *this);
  in_->worker = std::jthread([this](std::stop_token stop) { in_->work(stop); });
}

Imports::~Imports() {
  // The order matters: work in hand is told to stop, then closing the line frees a worker waiting
  // in Take and senders waiting for room in Send. Only then can the join end without waiting for
  // another import.
  in_->prep->Cancel();
  {
    std::lock_guard lock(Mu);
    if (in_->cancel) in_->cancel->request_stop();
  }
  Queue.Close();
  in_->worker.request_stop();
  if (in_->worker.joinable()) in_->worker.join();
  // After the worker, which wakes it, and before the list it reads.
  in_->prep.reset();
  in_->senders.clear();
}

void Imports::SetReadWait(std::chrono::nanoseconds wait) {
  std::lock_guard lock(Mu);
  in_->readWait = wait;
}

// An empty answer means there is no project folder to write in; Save and Resume then do nothing.
std::string Imports::Journal() const {
  if (!in_->s.proj || in_->s.proj->Where.empty()) return "";
  return (fs::path(in_->s.proj->Where) / "cache" / "imports.json").string();
}

std::pair<std::shared_ptr<ImportFeed::Queue>, std::function<void()>> Imports::Subscribe() {
  return in_->subs.Subscribe();
}

// Hands out copies made under Mu, so the caller can read them without the lock while the worker
// changes the originals.
std::vector<Import> Imports::All() {
  std::lock_guard lock(Mu);
  std::vector<Import> out;
  out.reserve(in_->list.size());
  for (const auto& imp : in_->list) out.push_back(*imp);
  return out;
}

std::vector<std::string> Imports::Going() {
  std::lock_guard lock(Mu);
  std::vector<std::string> out;
  for (const auto& imp : in_->list)
    if (core::ImportActive(imp->status)) out.push_back(imp->name);
  return out;
}

void Imports::Prepare() { in_->prep->Wake(); }

// Reads the engine's project record rather than the import list, so Mu isn't needed. No engine
// gives an empty list.
std::vector<std::string> Imports::Preparing() {
  std::vector<std::string> out;
  auto e = in_->s.Engine();
  if (!e) return out;
  for (const auto& src : e->Project()->sources)
    if (Unprepared(src)) out.push_back(src.id);
  return out;
}

// --- queuing -------------------------------------------------------------------

std::string Imports::impl::newID(const std::shared_ptr<engine::Engine>& e,
                                 const std::string& path) {
  // Only the last extension goes: "beach.final.mov" gives "beach_final". A name such as ".mov"
  // leaves nothing and falls back to "clip". The caller holds Mu, since the list is read below.
  std::string base = baseName(path);
  if (const size_t dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);
  std::string id = NotID(base);
  if (id.empty()) id = "clip";
  if (id.size() > 40) id.resize(40);
  std::shared_ptr<const engine::Project> record = e ? e->Project() : nullptr;
  // An id is in use if a source in the project has it or an unfinished import does. Finished
  // imports don't block it, so a failed one can be tried again under the same id.
  auto taken = [&](const std::string& candidate) {
    if (record)
      for (const auto& src : record->sources)
        if (src.id == candidate) return true;
    for (const auto& imp : list)
      if (imp->id == candidate && !core::ImportFinal(imp->status)) return true;
    return false;
  };
  // Numbering starts at 2: with "beach" and "beach_2" in use, the next one is "beach_3".
  std::string candidate = id;
  for (int k = 2; taken(candidate); ++k) candidate = fmt::format("{}_{}", id, k);
  return candidate;
}

// Called with Mu held. The record joins the list already failed, so Begin announces it but never
// sends it to the worker. The counter gives each one its own id, "failed_1", then "failed_2". The
// caller must still Emit it.
std::shared_ptr<Import> Imports::impl::failed(const std::string& path, const std::string& why,
                                              std::string sentence) {
  auto imp = std::make_shared<Import>();
  imp->id = fmt::format("failed_{}", ++missing);
  imp->name = baseName(path);
  imp->path = path;
  imp->To("failed");
  imp->error = std::move(sentence);
  imp->why = why;
  imp->created = textfmt::NowRFC3339Nano();
  list.push_back(imp);
  return imp;
}

// Called with Mu held; it lists the record but neither announces nor sends it. A path that matches
// a source's original takes over that source's id, so the file is imported again in place instead
// of as a second source.
std::shared_ptr<Import> Imports::QueueFile(std::shared_ptr<engine::Engine> e,
                                           const std::string& path, const engine::Bin& bin) {
  auto imp = std::make_shared<Import>();
  imp->name = baseName(path);
  imp->path = path;
  imp->To("queued");
  imp->created = textfmt::NowRFC3339Nano();
  imp->bin.id = bin.id;
  imp->bin.name = bin.name;
  imp->eng = e;
  bool matched = false;
  if (e) {
    std::optional<std::string> stamp;  // read once, when a source needs it
    for (const auto& src : e->Project()->sources) {
      if (src.original != path) continue;
      matched = true;
      imp->id = src.id;
      imp->again = true;
      // Undoes a skip set by an earlier source with the same original, so the last matching source
      // decides.
      imp->status = "queued";
      imp->error.clear();
      // Without a recorded stamp there is nothing to compare, so the import stays queued.
      if (src.stamp.empty()) continue;
      if (!stamp) stamp = project::StampOf(path);
      if (src.stamp == *stamp) {
        imp->again = false;
        imp->To("skipped");
        imp->error = "Already in the project";
      }
    }
  }
  // The id is chosen before the record joins the list, so newID doesn't meet the record itself.
  if (!matched) imp->id = in_->newID(e, path);
  in_->list.push_back(imp);
  return imp;
}

void Imports::Emit(const std::shared_ptr<Import>& imp) {
  bool save = false;
  {
    std::lock_guard lock(Mu);
    // Progress of a working import isn't journalled, as that would rewrite the file at each step.
    // Imports with a recipe never are.
    save = !imp->recipe && imp->status != "working";
  }
  // The journal first, so whoever sees the change finds it on disk too.
  // While the host stops, its own save has the last word: the import in
  // hand must stay journalled when its worker lets it go.
  if (save && !in_->s.host->Stopping) Save();
  {
    // Mu is taken afresh because Save locks it too; it can't be held across both steps.
    std::lock_guard lock(Mu);
    in_->subs.Emit(*imp);
  }
  Moved.Beat();
  if (auto& poke = in_->s.host->Activity) poke->Send();
}

void Imports::impl::set(const std::shared_ptr<Import>& imp,
                        const std::function<void(Import&)>& change) {
  {
    // The inner scope releases Mu before Emit, which locks it again.
    std::lock_guard lock(q.Mu);
    change(*imp);
  }
  q.Emit(imp);
}

void Imports::Failed(const std::string& path, const std::string& sentence) {
  std::shared_ptr<Import> imp;
  {
    std::lock_guard lock(Mu);
    imp = in_->failed(path, "unreadable", sentence);
  }
  Emit(imp);
}

// Only an empty batch is an error. A batch of nothing but failed records succeeds, and the caller
// finds the reasons in the copies.
errs::Result<std::vector<Import>> Imports::Begin(const std::vector<std::shared_ptr<Import>>& made) {
  if (made.empty()) return errs::Error(errs::Kind::invalid, "nothing there the editor can use");
  std::vector<Import> out;
  out.reserve(made.size());
  for (const auto& imp : made) {
    Emit(imp);
    // Copied before anything is sent, so the answer isn't altered by a worker already busy with
    // the batch.
    std::lock_guard lock(Mu);
    out.push_back(*imp);
  }
  for (const auto& imp : made) {
    bool queued;
    {
      // The status is read again because a stop may have failed the record since it was made. Send
      // stays outside the lock: it can wait for room, and others need Mu meanwhile.
      std::lock_guard lock(Mu);
      queued = imp->status == "queued";
    }
    if (queued) Queue.Send(imp);
  }
  return out;
}

errs::Result<std::vector<Import>> Imports::Add(const std::vector<std::string>& paths,
                                               const std::string& binName) {
  if (paths.empty())
    return errs::Error(errs::Kind::invalid, "name the files or folders by their full paths");
  // A file already in the project would come in again as a source of its own.
  for (const std::string& given : paths)
    if (auto whole = safefile::WholePath(given); !whole) return whole.error();
  // Reached only when every path passed the check above, so one refused path means nothing is
  // queued.
  auto e = in_->s.Engine();
  std::vector<std::shared_ptr<Import>> made;
  {
    std::lock_guard lock(Mu);
    in_->hung.clear();
    for (const std::string& given : paths) {
      const std::string path = cleanPath(given);
      std::error_code ec;
      fs::file_status st;
      // A relative path is never looked up, so it can't resolve against the server's working
      // directory; it is reported as missing.
      if (fs::path(path).is_absolute()) st = fs::status(path, ec);
      if (!fs::path(path).is_absolute() || ec || !fs::exists(st)) {
        made.push_back(
            in_->failed(path, permission(ec) ? "denied" : "missing", std::string(kNoSuchFile)));
        continue;
      }
      if (fs::is_directory(st)) {
        const std::string name = baseName(path);
        engine::Bin bin;
        // The prefixes keep the two kinds of bin apart: a folder "Day 1" gets "f-day_1", a bin
        // named "Day 1" gets "b-day_1". Files from subfolders share the top folder's bin, and
        // binName isn't used for folders.
        bin.id = "f-" + lowerSlug(name);
        bin.name = name;
        std::vector<std::string> taken;
        std::string denied;
        walk(path, taken, denied);
        // The walk finishes a folder before its next sibling, so "a/x.mov" can come before
        // "a.mov". Byte order of whole paths puts "a.mov" first, as '.' sorts before '/'.
        std::sort(taken.begin(), taken.end());
        for (const auto& file : taken) made.push_back(QueueFile(e, file, bin));
        if (!denied.empty())
          made.push_back(
              in_->failed(denied, "denied", "the editor isn't allowed to read this folder"));
        continue;
      }
      engine::Bin bin;
      bin.id = "media";
      bin.name = "Media";
      if (std::string trimmed = textfmt::TrimSpace(binName); !trimmed.empty()) {
        bin.id = "b-" + lowerSlug(trimmed);
        bin.name = trimmed;
      }
      made.push_back(QueueFile(e, path, bin));
    }
  }
  // Mu is released by now, as Begin locks it for each record.
  return Begin(made);
}

// --- stopping --------------------------------------------------------------------

void Imports::Stop() {
  {
    std::lock_guard lock(Mu);
    for (auto& imp : in_->list) {
      if (imp->status == "queued") {
        imp->To("failed");
        imp->error = "The project was closed";
        imp->step.clear();
      } else if (imp->status == "working") {
        // held makes Save keep this import in the journal even once it has failed, so Resume can
        // pick it up. Both fields are set before the stop is requested.
        imp->why = "stopped";
        imp->held = true;
      }
    }
    if (in_->cancel) in_->cancel->request_stop();
  }
  in_->prep->Cancel();
}

// Unlike Stop, this leaves held unset, so a stopped import drops out of the journal once it has
// failed. The count covers waiting and working imports: three waiting and one in hand give 4. Only
// the waiting ones are announced here.
int Imports::StopNow() {
  std::vector<std::shared_ptr<Import>> stopped;
  int count = 0;
  {
    std::lock_guard lock(Mu);
    for (auto& imp : in_->list) {
      if (imp->status == "queued") {
        imp->To("failed");
        imp->error = "Stopped";
        imp->why = "stopped";
        imp->step.clear();
        stopped.push_back(imp);
        ++count;
      } else if (imp->status == "working") {
        imp->why = "stopped";
        ++count;
      }
    }
    if (in_->cancel) in_->cancel->request_stop();
  }
  for (const auto& imp : stopped) Emit(imp);
  return count;
}

int Imports::Remake(std::shared_ptr<engine::Engine> e) {
  if (!e) return 0;
  std::vector<std::shared_ptr<Import>> made;
  {
    std::lock_guard lock(Mu);
    for (const auto& src : e->Project()->sources) {
      // Only sources with an original file of their own can be made again; compounds and stills
      // are passed over, as are files no longer on disk.
      if (src.original.empty() || !src.compound.empty() || src.still) continue;
      std::error_code ec;
      if (!fs::exists(src.original, ec)) continue;
      auto imp = std::make_shared<Import>();
      imp->id = src.id;
      imp->name = baseName(src.original);
      imp->path = src.original;
      imp->To("queued");
      imp->created = textfmt::NowRFC3339Nano();
      imp->bin.id = "media";
      imp->bin.name = "Media";
      imp->eng = e;
      imp->again = true;
      in_->list.push_back(imp);
      made.push_back(imp);
    }
  }
  if (!made.empty()) {
    // The line may be full; the caller does not wait for room.
    std::lock_guard lock(in_->sendersMu);
    // The thread has its own copy of the records and may wait in Send for as long as the line is
    // full. Closing the line is what frees it at shutdown.
    in_->senders.emplace_back([this, made] {
      for (const auto& imp : made) Queue.Send(imp);
    });
  }
  return int(made.size());
}

// --- the journal ---------------------------------------------------------------

void Imports::Save() {
  const std::string path = Journal();
  if (path.empty()) return;
  // One save at a time, each collecting after the one before it wrote, so
  // an older list never lands after a newer one.
  std::lock_guard saving(in_->saving);
  std::vector<ImportEntry> entries;
  {
    std::lock_guard lock(Mu);
    for (const auto& imp : in_->list) {
      // The worker may let the import in hand go before this save runs.
      const bool kept = core::ImportActive(imp->status) || (imp->held && imp->status == "failed");
      // Kept are active imports and those Stop marked as held, even if they have failed by now.
      if (!kept || imp->recipe) continue;
      entries.push_back(
          {imp->id, imp->path, imp->name, imp->bin.id, imp->bin.name, imp->again, imp->wrote});
    }
  }
  // With nothing left to carry on, the file is removed so the next Resume finds no old entries. A
  // file that isn't there is no error.
  if (entries.empty()) {
    std::error_code ec;
    fs::remove(path, ec);
    return;
  }
  // The write is tried only if the folder could be made. A failure is logged and goes no further;
  // the imports themselves carry on.
  errs::Status st = safefile::MakeDirs(fs::path(path).parent_path().string(), 0755);
  if (st) st = safefile::Write(path, jsonform::toJSON(entries), 0644);
  if (!st)
    logtail::Logf(
        "imports: couldn't write {} (an import under way won't carry on after a restart): {}", path,
        st.error().message());
}

// A missing, unreadable or malformed journal just means nothing is resumed.
void Imports::Resume() {
  const std::string path = Journal();
  auto e = in_->s.Engine();
  if (path.empty() || !e) return;
  auto text = safefile::Read(path, safefile::kSettingsLimit);
  if (!text) return;
  std::vector<ImportEntry> entries;
  if (!jsonform::fromJSON(*text, entries)) return;
  std::vector<std::shared_ptr<Import>> taken;
  {
    std::lock_guard lock(Mu);
    auto record = e->Project();
    for (const auto& entry : entries) {
      // The id names the source's cache folder: only a slug of its own is
      // one, so an entry can't reach outside the cache.
      if (entry.id.empty() || NotID(entry.id) != entry.id) continue;
      std::error_code ec;
      if (!fs::path(entry.path).is_absolute() || !fs::exists(entry.path, ec)) continue;
      const bool present = std::any_of(record->sources.begin(), record->sources.end(),
                                       [&](const auto& src) { return src.id == entry.id; });
      // The source is already in the project, so a first import has nothing left to do. One marked
      // again expects its source to be there and goes on.
      if (present && !entry.again) continue;
      auto imp = std::make_shared<Import>();
      imp->id = entry.id;
      imp->name = entry.name;
      imp->path = entry.path;
      imp->To("queued");
      imp->created = textfmt::NowRFC3339Nano();
      imp->bin.id = entry.bin;
      imp->bin.name = entry.bin_name;
      imp->eng = e;
      imp->again = entry.again;
      imp->wrote = entry.wrote;
      in_->list.push_back(imp);
      taken.push_back(imp);
    }
  }
  // Done without Mu, since Emit locks it and Send may wait for room.
  for (const auto& imp : taken) {
    Emit(imp);
    Queue.Send(imp);
  }
}

// --- the waiting line ---------------------------------------------------------

void WaitingLine::Send(std::shared_ptr<Import> imp) {
  std::unique_lock lock(mu_);
  // Waits while kRoom imports are in line. After Close the import is dropped without a word to the
  // sender.
  cv_.wait(lock, [&] { return closed_ || items_.size() < kRoom; });
  if (closed_) return;
  items_.push_back(std::move(imp));
  cv_.notify_all();
}

// Waits while the line is empty, so nullptr means closed and never merely empty.
std::shared_ptr<Import> WaitingLine::Take() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return closed_ || !items_.empty(); });
  if (closed_) return nullptr;
  auto imp = std::move(items_.front());
  items_.pop_front();
  // Senders and takers share one condition variable, so waking a single thread could pick one that
  // still can't go on.
  cv_.notify_all();
  return imp;
}

void WaitingLine::Close() {
  {
    std::lock_guard lock(mu_);
    // Set under mu_, so a thread between its test and its sleep can't miss the wake-up. The flag
    // is never cleared: a closed line stays closed.
    closed_ = true;
    items_.clear();
  }
  cv_.notify_all();
}

namespace {

struct projectsArea {
  std::unique_ptr<Imports> imports;
};

}  // namespace

// The server must have its project set. The queue lives in that project's slot, built by the
// function passed to Get, so callers get a reference and don't own it.
Imports& ImportsOf(const server::Server& s) {
  server::Proj* p = s.proj;
  return *p->ProjectsSlot
              .Get<projectsArea>(
                  [p] { return new projectsArea{std::make_unique<Imports>(p->View)}; })
              .imports;
}

}  // namespace tulvo::projects
