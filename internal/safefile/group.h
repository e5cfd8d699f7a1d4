// Commits of several files landed together: each commit's bytes are handed
// over while the caller holds its own lock, and written and made durable
// later by one round shared by every commit waiting at that moment.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errs/error.h"
#include "internal/jsonform/overwrite.h"
#include "internal/safefile/workers.h"
#include "internal/safefile/write.h"

namespace tulvo::safefile {

// What a text written shares with an earlier one (serial 0: nothing said).
using jsonform::Lineage;

class Group {
 public:
  // The files of one commit, landed in the order they were added.
  class Commit {
   public:
    Commit() = default;
    Commit(Commit&&) noexcept;
    Commit& operator=(Commit&&) = delete;
    // Removes the temporary files of a commit that did not land.
    ~Commit();

    // Replaces path with bytes and mode, through a temporary file beside
    // it whose bytes are on disk before the rename; a failure fails the
    // commit and leaves nothing.
    void write(std::string path, std::string bytes, mode_t mode);
    // The same with bytes shared with the caller, who must not change
    // them: a long record's encoding is not copied to be written.
    // A text that says what it shares with an earlier one, written over the
    // file that holds that one, has only the pages it changed written; over
    // one holding an older text of its line, only the pages that the texts
    // between changed are compared.
    void write(std::string path, std::shared_ptr<const std::string> bytes, mode_t mode,
               Lineage lineage = {});
    // Appends line to the file at path (made with mode) once the files
    // before it are in place.
    void append(std::string path, std::string line, mode_t mode);
    // Removes the file at path once the files before it are durable.
    void remove(std::string path);
    // Runs once the commit is durable, in commit order, on whichever
    // thread synced it; never when it failed.
    void then(std::function<void()> f) { then_.push_back(std::move(f)); }

   private:
    friend class Group;
    struct file {
      std::string path;
      std::shared_ptr<const std::string> bytes;
      mode_t mode = 0644;
      Lineage lineage;
      std::string tmp;  // once written
      Stamp stamp;      // once written
    };
    struct line {
      std::string path;
      std::string text;
      mode_t mode = 0644;
    };
    std::vector<file> files_;
    std::vector<line> lines_;
    std::vector<std::string> removes_;
    std::vector<std::function<void()>> then_;
  };

  // How a commit ended: its files, and apart from them its appended lines,
  // whose loss does not undo the commit.
  struct Landed {
    errs::Status files;
    errs::Status lines;
  };

  using Seq = uint64_t;

  Group() = default;
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;
  // Removes the spare files.
  ~Group();

  // Queues the commit; its number for wait and ended. A commit written on
  // top of the commit after (0 for none) fails when that one does.
  Seq submit(Commit c, Seq after = 0);
  // Waits until the commit is durable or failed, doing the group's work
  // while it waits: the files of what is queued are written and flushed
  // while the batch before them lands, and each batch lands (renames,
  // lines, folder syncs) only after the one before it.
  Landed wait(Seq seq);
  // How the commit ended, or nothing while it is on its way.
  std::optional<Landed> ended(Seq seq) const;

 private:
  struct queued {
    Seq seq = 0;
    Seq after = 0;
    Commit commit;
  };
  // The commits taken from the queue together, landed in one round.
  struct batch {
    std::deque<queued> commits;
    Seq last = 0;
    bool staged = false;   // its files are written and flushed, or failed
    errs::Status flushed;  // how that went
  };
  const errs::Error* failureOf(Seq seq) const;
  Landed outcome(Seq seq) const;
  // Where each file of the commits lands from: a file written again later
  // lands only as its last write.
  static std::map<std::string, std::pair<size_t, size_t>> lastWrites(
      const std::deque<queued>& commits);
  // Writes and flushes the temporary files of what the batch lands that
  // are not written yet.
  errs::Status stage(std::deque<queued>& commits);
  // Moves a staged batch into place and makes it durable; the outcome of
  // each of its commits. The files it replaced or removed stay open in
  // held until they are let go.
  std::vector<Landed> land(std::deque<queued>& commits, std::vector<int>& held);

  mutable std::mutex mu_;
  std::condition_variable done_cv_;
  std::deque<queued> queue_;
  // The batches taken, oldest first: the first lands next.
  std::deque<std::shared_ptr<batch>> taken_;
  bool staging_ = false;
  bool landing_ = false;
  Seq next_ = 0;
  Seq done_ = 0;  // every commit up to here has ended
  // The commits that failed, and why.
  struct failed {
    Seq seq = 0;
    errs::Error error;
  };
  std::vector<failed> failed_;
  // Lines that could not be appended, by commit.
  std::vector<std::pair<Seq, errs::Error>> lost_lines_;
  // The line files whose folder was synced since they were made, as they
  // were then; only the batch landing reads or writes it.
  struct fileID {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const fileID&) const = default;
  };
  std::map<std::string, fileID> named_;
  // A text written with a number (serial 0: none), and its file as that
  // write left it.
  struct numbered {
    std::uint64_t serial = 0;
    Stamp stamp;
  };
  // The files a landed batch replaced or removed, kept under temporary
  // names so that a later write in their folder goes over their pages
  // instead of making and zeroing new ones and freeing the old: first the
  // one that held the same path, then any in the folder. A crash leaves
  // them to the sweep of temporary files.
  struct spare {
    std::string path;
    std::string folder;
    std::string held;  // the path it was replaced or removed at
    numbered text;     // the text it holds
  };
  // The spare a write of path goes over, taken from the list; an empty
  // path for none. exact: only one that held path.
  spare takeSpare(const std::string& path, bool exact);
  // The numbered texts the files in place hold, by path; only the batch
  // landing reads or writes it.
  std::map<std::string, numbered> texts_;
  // What each numbered text handed over says it shares with the one before
  // it, and its length, the newest kLineages of them: a spare holding a text
  // several before the one written over it needs only the pages compared
  // that some text between them changed.
  struct lineage {
    std::uint64_t basis = 0;
    jsonform::Repeats changed;
    std::size_t size = 0;
  };
  std::mutex lineage_mu_;
  std::map<std::uint64_t, lineage> lineages_;
  // Where a text that says what it shares with an earlier one may differ
  // from the older text number serial (its own ranges when that is the one
  // it names), through the texts between them; nothing when they are not
  // all known.
  std::optional<jsonform::Repeats> changedSince(const Lineage& text, std::uint64_t serial);
  // Gives a spare taken from path the text the file there held.
  void inherit(spare& s, const std::string& path);
  // Adds spares whose moves are durable, the oldest going past the limit.
  void keepSpares(std::vector<spare> kept);
  // Removes files, after the answer.
  void drop(std::vector<spare> gone);
  // Swaps tmp into path's place when path is a file nothing else links
  // to; the old file is then the spare at tmp. missing: nothing is there.
  static std::optional<spare> exchange(const std::string& tmp, const std::string& path,
                                       bool& missing);
  // Moves a removed file that nothing else links to out of the way.
  static std::optional<spare> moveAside(const std::string& path, bool& missing);
  std::mutex spare_mu_;
  std::deque<spare> spares_;  // oldest first
  // Removed files whose moves no folder sync has covered yet: written
  // over before, a power cut could bring back their old names over new
  // bytes. Only the batch landing reads or writes it.
  std::vector<spare> unsynced_;
  // The flushes of a batch staging and the syncs of the one landing run
  // at once.
  Workers workers_{6};
  // Freeing the blocks of the files a batch replaced waits until its
  // commits are answered, on a thread of its own: it can take longer than
  // a sync, and no round waits behind it.
  Workers freeing_{1};
};

// Appends bytes to the file in one write, making it with the mode when
// missing; a write that stops part way is cut off again.
errs::Status Append(const std::string& path, std::string_view bytes, mode_t mode);

}  // namespace tulvo::safefile
