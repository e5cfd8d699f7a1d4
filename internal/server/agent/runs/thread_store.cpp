/*
 * Keeps runs in memory and in one JSON file per conversation, with touched_ naming the threads the
 * next save must write. SaveNow encodes those threads under Mu and writes them after letting it
 * go, so callers can change runs while the disk is busy. wmu_ is held through a whole save, and
 * through a recall that reads a file, and is taken before Mu. Load replaces everything held, LetGo
 * drops whole threads from memory, and Recall reads one back.
 */
#include "internal/server/agent/runs/thread_store.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "internal/jsonform/record.h"
#include "internal/logtail/log.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/server/agent/runs/thread_files.h"
#include "internal/server/agent/runs/thread_names.h"
#include "internal/server/agent/runs/thread_pictures.h"

namespace tulvo::runs {

namespace {

constexpr mode_t kFileMode = 0644;
constexpr mode_t kFolderMode = 0755;

void logUnsaved(const std::string& what, const errs::Error& err) {
  logtail::Logf("agent: {} could not be saved: {}", what, err.message());
}

}  // namespace

ThreadStore::ThreadStore(SaverPause pause) : saver_([this] { SaveNow(); }, std::move(pause)) {}

void ThreadStore::Touch(const std::string& key) { touched_.insert(key); }

bool ThreadStore::SaveNow() {
  // Saves come from the saver's task and from callers; this lock keeps an older copy from being
  // written over a newer one.
  std::lock_guard save(wmu_);
  struct picture {
    std::string url;
    std::string thread;
  };
  std::map<std::string, picture> pictures;                   // by reference
  std::vector<std::pair<std::string, std::string>> threads;  // key and its JSON
  std::string folder;
  {
    std::lock_guard lock(Mu);
    folder = Folder;
    // Encoded in place, each run with its pictures' references for the
    // pictures themselves: the list as a copy of the runs would be.
    for (const std::string& key : touched_) {
      std::string json;
      jsonform::Writer w(json);
      std::map<std::string, std::string> refs;
      bool any = false;
      w.beginArray();
      for (Run& r : Runs) {
        if (ThreadKey(r) != key) continue;
        std::vector<std::string> out = picturesOut(r.id, r.images, refs);
        WithPictures(r, out, [&](const Run& run) { jsonform::write(w, run); });
        any = true;
      }
      w.endArray();
      for (auto& [ref, url] : refs) pictures[ref] = {std::move(url), key};
      // A mark for a thread with no run in memory is skipped, so its file is not overwritten with
      // an empty list.
      if (any) threads.emplace_back(key, std::move(json));
    }
    touched_.clear();
  }
  // The marks are cleared by now, so a folder set later gets these threads only through a new
  // Touch or SaveAll.
  if (folder.empty()) return false;

  bool ok = true;
  std::set<std::string> again;  // threads whose files or pictures are not on disk
  // Pictures go before the threads, so a thread file is not written until the pictures it names
  // have been tried.
  if (!pictures.empty()) {
    if (auto st = safefile::MakeDirs(folder + "/pictures", kFolderMode); !st) {
      logUnsaved("a prompt's pictures", st.error());
      ok = false;
    }
    // A failed MakeDirs does not end the save: a write that then fails is logged with its own name
    // and marks its thread again.
    for (const auto& [ref, p] : pictures) {
      const std::string path = folder + "/" + ref;
      std::error_code ec;
      // A picture's file is written once and then left alone, so saving a growing thread does not
      // rewrite its pictures.
      if (std::filesystem::exists(path, ec)) continue;
      auto bytes = PictureBytes(p.url);
      errs::Status st =
          bytes ? safefile::Write(path, *bytes, kFileMode) : errs::Status(bytes.error());
      if (!st) {
        logUnsaved(ref, st.error());
        ok = false;
        // Bytes that are no picture will not become one: only a write is tried again.
        if (bytes) again.insert(p.thread);
      }
    }
  }
  if (!threads.empty()) {
    if (auto st = safefile::MakeDirs(folder + "/threads", kFolderMode); !st) {
      logUnsaved("the conversations", st.error());
      ok = false;
    }
  }
  for (const auto& [key, json] : threads) {
    if (auto st = safefile::Write(ThreadFile(folder, key), json, kFileMode); !st) {
      logUnsaved("conversation " + key, st.error());
      ok = false;
      again.insert(key);
    }
  }
  if (!again.empty()) {
    std::lock_guard lock(Mu);
    // Inserting keeps the marks that callers made while the files were being written.
    touched_.insert(again.begin(), again.end());
  }
  return ok;
}

bool ThreadStore::SaveAll() {
  {
    std::lock_guard lock(Mu);
    for (const Run& r : Runs) touched_.insert(ThreadKey(r));
  }
  // Mu is released first, because SaveNow takes wmu_ and then Mu.
  return SaveNow();
}

void ThreadStore::Load(const std::function<void()>& underLock) {
  std::string folder;
  {
    std::lock_guard lock(Mu);
    folder = Folder;
  }
  ThreadsRead read;
  bool migrating = false;
  bool damaged = false;
  const std::string old = folder + "/runs.json";
  if (!folder.empty()) read = readThreads(folder);
  // Thread files that gave a run win: runs.json is then not opened, even if it is there.
  if (!folder.empty() && read.runs.empty()) {
    auto bytes = safefile::Read(old);
    if (!bytes && bytes.error().kind() != errs::Kind::notFound) {
      logtail::Logf("agent: {} can't be read: {}", old, bytes.error().message());
      damaged = true;
    } else if (bytes) {
      if (auto st = jsonform::fromJSON(*bytes, read.runs); !st) {
        logtail::Logf("agent: {} can't be read: {}", old, st.error().message());
        damaged = true;
      }
      // Set after a failed decode too, so whatever runs it did leave in the list are migrated.
      migrating = !read.runs.empty();
    }
  }
  const auto now = std::chrono::system_clock::now();
  int64_t highest = read.highest;
  for (Run& r : read.runs) {
    Settle(r, now);
    // Ids count as well as file names, so the counter does not fall behind a run whose number is
    // above its file's.
    highest = std::max(highest, RunNumber(r.id));
  }
  OrderByStart(read.runs);
  {
    std::lock_guard lock(Mu);
    Runs = std::move(read.runs);
    N = std::max<int64_t>(highest, static_cast<int64_t>(Runs.size()));
    touched_.clear();
    if (underLock) underLock();
    if (migrating)
      for (const Run& r : Runs) touched_.insert(ThreadKey(r));
  }
  // A damaged runs.json stays for a person to look at: the runs it still
  // gave are in thread files now, the rest only there.
  if (!migrating || !SaveNow() || damaged) return;
  std::error_code ec;
  if (!std::filesystem::remove(old, ec) && ec)
    logtail::Logf("agent: {} is now files in threads/ and could not be removed: {}", old,
                  ec.message());
}

void ThreadStore::LetGo(const std::string& keep) {
  while (Runs.size() > kHeldRuns) {
    std::set<std::string> busy;
    // One busy run keeps its whole thread, with the finished runs beside it.
    for (const Run& r : Runs)
      if (Active(r.status) || r.status == "paused") busy.insert(ThreadKey(r));
    std::string gone;
    // Runs is in order of start, so the first free run found belongs to the free thread that began
    // earliest. A marked thread stays because its file may lack the latest changes.
    for (const Run& r : Runs) {
      const std::string key = ThreadKey(r);
      if (key != keep && !touched_.contains(key) && !busy.contains(key)) {
        gone = key;
        break;
      }
    }
    if (gone.empty()) return;
    // The thread leaves as a whole, so the count can drop below the limit: 201 runs with a thread
    // of two fall to 199.
    std::erase_if(Runs, [&](const Run& r) {
      if (ThreadKey(r) != gone) return false;
      Written.erase(r.id);
      return true;
    });
  }
}

errs::Status ThreadStore::Recall(const std::string& thread) {
  if (!SafeName(thread))
    return errs::Error(errs::Kind::invalid, "that conversation is not one the editor made");
  const auto held = [&] {
    return std::any_of(Runs.begin(), Runs.end(),
                       [&](const Run& r) { return ThreadKey(r) == thread; });
  };
  // A thread in memory needs no file, nor a wait for a save under way.
  {
    std::lock_guard lock(Mu);
    if (held()) return {};
  }
  // Under the save lock no save is between taking its copy and writing the
  // file, so the file holds the thread as it was let go.
  std::lock_guard save(wmu_);
  std::string folder;
  {
    std::lock_guard lock(Mu);
    if (held()) return {};
    folder = Folder;
  }
  if (folder.empty()) return {};
  const std::string path = ThreadFile(folder, thread);
  auto runs = readThread(folder, path);
  if (!runs) {
    if (runs.error().kind() == errs::Kind::notFound) return {};
    logtail::Logf("agent: conversation {} can't be read: {}", path, runs.error().message());
    return runs.error();
  }
  // FileSafe can give two keys one file name, as with "a b" and "a_b", so runs of another key are
  // dropped here.
  std::erase_if(*runs, [&](const Run& r) { return ThreadKey(r) != thread; });
  const auto now = std::chrono::system_clock::now();
  std::lock_guard lock(Mu);
  // Looked up again because Mu was free during the read: if the thread has gained runs since,
  // adding the file's could hold them twice.
  if (held()) return {};
  for (Run& r : *runs) {
    Settle(r, now);
    N = std::max(N, RunNumber(r.id));
    Runs.push_back(std::move(r));
  }
  // The recalled runs were added at the end; LetGo needs the oldest first to choose what goes.
  OrderByStart(Runs);
  return {};
}

}  // namespace tulvo::runs
