/*
 * Join settles once per clip id whether a single stream serves the compositors, and starts a
 * Reader if so. The reader's thread in run() sorts decoded frames into one queue per compositor,
 * and Take empties those queues. Drawing and Done move a compositor's position in at_ forward,
 * which frees its stale frames and retires readers nobody needs. Queues, positions, entries and
 * the byte count share one mutex, mu_, and one condition variable, changed_. Readers are collected
 * under mu_ but ended after it is released.
 */
#include "internal/server/picture/shared_reads.h"

#include <algorithm>
#include <functional>
#include <limits>

#include <fmt/format.h>

#include "internal/osproc/command.h"
#include "internal/server/picture/read_ahead.h"

namespace tulvo::picture {

namespace {

errs::Error cancelled() { return errs::Error(errs::Kind::cancelled, "context canceled"); }

// Lies past any frame a compositor draws, so one that is done no longer holds back the minimum in
// passed().
constexpr int64_t kPassedAll = std::numeric_limits<int64_t>::max();

}  // namespace

SharedReads::SharedReads(std::stop_token stop, Turns turns, int64_t end, size_t budget)
    : turns_(turns), end_(end), budget_(budget), stop_(std::move(stop)) {
  // Raised to at least one, so at_ is not empty and passed() can dereference its minimum. With
  // First 100, Len 8 and three compositors at_ starts as 100, 108, 116.
  const int n = int(std::max<int64_t>(turns_.Every, 1));
  // Compositor w starts at its first stretch.
  for (int w = 0; w < n; ++w) at_.push_back(turns_.First + w * std::max<int64_t>(turns_.Len, 1));
}

SharedReads::~SharedReads() { Close(); }

void SharedReads::Close() {
  std::vector<std::shared_ptr<Reader>> all;
  {
    std::lock_guard lock(mu_);
    // Also seen by a Join that is working out a reading unlocked: it checks again before it starts
    // a reader.
    closed_ = true;
    for (auto& [id, e] : entries_)
      if (e.reader) all.push_back(std::move(e.reader));
    held_ = 0;
  }
  // end() joins a thread that takes mu_ itself, so calling it under the lock would deadlock.
  for (auto& r : all) r->end();
}

int SharedReads::Sharing() const {
  std::lock_guard lock(mu_);
  return int(std::count_if(entries_.begin(), entries_.end(),
                           [](const auto& e) { return e.second.reader != nullptr; }));
}

void SharedReads::pass(int w, int64_t f) {
  // Positions move only forward; asking for an earlier frame changes nothing.
  if (w < 0 || size_t(w) >= at_.size() || f <= at_[size_t(w)]) return;
  at_[size_t(w)] = f;
  for (auto& [id, e] : entries_) {
    if (!e.reader) continue;
    std::deque<Reader::Frame>& q = e.reader->waiting_[size_t(w)];
    while (!q.empty() && q.front().f < f) {
      if (e.reader->spare_.size() < at_.size() + 1)
        e.reader->spare_.push_back(std::move(q.front().bytes));
      q.pop_front();
    }
  }
  // Dropped frames make room in a queue that run() may be waiting on.
  changed_.notify_all();
}

std::vector<std::shared_ptr<SharedReads::Reader>> SharedReads::passed() {
  // The slowest compositor decides: with positions 120, 128 and 112, a reader whose to_ is 112 is
  // finished and one whose to_ is 113 is not.
  const int64_t least = *std::min_element(at_.begin(), at_.end());
  std::vector<std::shared_ptr<Reader>> done;
  for (auto& [id, e] : entries_) {
    if (!e.reader || e.reader->to_ > least) continue;
    // The entry stays, empty: no compositor asks this clip again.
    done.push_back(std::move(e.reader));
    held_ -= e.reserved;
    e.reserved = 0;
  }
  return done;
}

void SharedReads::Drawing(int w, int64_t f) {
  std::vector<std::shared_ptr<Reader>> done;
  {
    std::lock_guard lock(mu_);
    pass(w, f);
    done = passed();
  }
  for (auto& r : done) r->end();
}

void SharedReads::Done(int w) { Drawing(w, kPassedAll); }

errs::Result<std::shared_ptr<SharedReads::Reader>> SharedReads::Join(const DecodeFor& d,
                                                                     const Layer& l) {
  const std::string& id = l.C->id;
  std::unique_lock lock(mu_);
  // Another compositor working out this clip's reading decides for all.
  changed_.wait(lock, [&] {
    auto it = entries_.find(id);
    return it == entries_.end() || !it->second.deciding;
  });
  if (closed_) return std::shared_ptr<Reader>();
  // A null reader here is a remembered answer, so a clip once found unfit for sharing is not
  // worked out again.
  if (auto it = entries_.find(id); it != entries_.end()) return it->second.reader;
  // A clip over [50, 130) in a range [100, 400) is read for [100, 130).
  const int64_t from = std::max(l.A, turns_.First), to = std::min(l.B, end_);
  if (from >= to) return std::shared_ptr<Reader>();
  // Marks the id before unlocking, so other callers wait above instead of doing the same work.
  entries_[id].deciding = true;
  lock.unlock();
  // Read as one compositor drawing every frame would read it; worked out
  // unlocked, as it may probe the file or make slow-motion frames.
  CompOpts alone = d.O;
  alone.Only.reset();
  alone.Shared.reset();
  const DecodeFor once{.O = alone,
                       .aces = d.aces,
                       .spaces = d.spaces,
                       .file = d.file,
                       .stretch = d.stretch,
                       .yuv420 = d.yuv420,
                       .yuv = d.yuv,
                       .together = d.together};
  auto rd = readingOf(stop_, once, l, from);
  lock.lock();
  // Waiters can't test their condition until mu_ is released, and by then the entry is erased or
  // no longer deciding.
  changed_.notify_all();
  if (!rd) {
    // A failure isn't remembered: the next caller, or one already waiting, tries again.
    entries_.erase(id);
    return rd.error();
  }
  Entry& e = entries_[id];
  e.deciding = false;
  if (!rd->onward || closed_) return std::shared_ptr<Reader>();
  // Each compositor's turn waiting, with the frame being read, the last
  // picture and the spare buffers.
  const size_t n = at_.size();
  // Three compositors with Len 8 reserve 30 frames: 24 waiting, 4 spare, one held back and one
  // being read.
  const size_t need = (n * (size_t(std::max<int64_t>(turns_.Len, 1)) + 1) + 3) * rd->FrameBytes();
  if (held_ + need > budget_) return std::shared_ptr<Reader>();
  held_ += need;
  e.reserved = need;
  // The stream may start before from: frames no compositor asks are let go.
  const int64_t first = rd->next;
  // The constructor is private, which rules out make_shared.
  e.reader = std::shared_ptr<Reader>(new Reader(*this, std::move(*rd), first, to));
  return e.reader;
}

SharedReads::Reader::Reader(SharedReads& owner, Reading rd, int64_t from, int64_t to)
    : owner_(owner),
      rd_(std::move(rd)),
      from_(from),
      to_(to),
      bytes_(rd_.FrameBytes()),
      waiting_(owner.at_.size()) {
  // Started in the body, once every member that run() uses is initialised.
  task_ = std::thread([this] { run(); });
}

// Must be called without mu_: the stop request can run the wake callback on this very thread, and
// that locks mu_. The destructor calls it again, so owner_ has to outlive the reader.
void SharedReads::Reader::end() {
  quit_.request_stop();
  if (task_.joinable()) task_.join();
  // No compositor asks for these frames any more.
  std::lock_guard lock(owner_.mu_);
  waiting_.assign(waiting_.size(), {});
  spare_.clear();
}

// Started on its own task, which lives as long as the process must.
void SharedReads::Reader::run() {
  std::stop_callback quitWithOwner(owner_.stop_, [this] { quit_.request_stop(); });
  const std::stop_token quit = quit_.get_token();
  // Wakes whoever waits on a frame.
  std::stop_callback wake(quit, [this] {
    { std::lock_guard lock(owner_.mu_); }
    owner_.changed_.notify_all();
  });
  osproc::Command cmd;
  auto out = StartFrames(cmd, rd_.args, bytes_);
  std::optional<std::stop_callback<std::function<void()>>> kill;
  // ReadFrame gets no stop token, so cancelling the process is what frees a blocked read.
  if (out) kill.emplace(quit, std::function<void()>([&cmd] { (void)cmd.cancel(cmd); }));

  // A frame is handed on once the next is read, so the stream's last one
  // is known as it ends.
  std::optional<Frame> held;
  errs::Status st = out ? errs::Status{} : errs::Status(out.error());
  for (int64_t f = from_; st && f < to_ && !quit.stop_requested(); ++f) {
    std::vector<uint8_t> buf;
    {
      std::lock_guard lock(owner_.mu_);
      if (!spare_.empty()) {
        buf = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    buf.resize(bytes_);
    st = ReadFrame(out->get(), buf);
    if (!st) break;
    std::unique_lock lock(owner_.mu_);
    if (held) {
      const size_t w = size_t(owner_.turns_.TurnOf(held->f));
      const int64_t cap = std::max<int64_t>(owner_.turns_.Len, 1);
      // Waits while the compositor's turn is full and still ahead of it.
      if (!owner_.changed_.wait(lock, quit, [&] {
            return int64_t(waiting_[w].size()) < cap || held->f < owner_.at_[w];
          }))
        break;
      // A frame its compositor has already gone past is dropped here.
      if (held->f >= owner_.at_[w]) waiting_[w].push_back(std::move(*held));
      owner_.changed_.notify_all();
    }
    held = Frame{f, std::move(buf)};
  }
  if (out) {
    // Destroying the callback waits for one in progress, so from here on no other thread touches
    // cmd.
    kill.reset();
    (void)cmd.cancel(cmd);
    (void)osproc::Wait(cmd);
  }
  std::lock_guard lock(owner_.mu_);
  if (quit.stop_requested()) {
    // A stop wins over a held frame, which may not be the stream's last.
    err_ = cancelled();
  } else if (held) {
    // A read that fails after at least one frame counts as the end of the stream. This frame was
    // never queued, so Take serves it from last_.
    last_ = std::move(held);
  } else {
    err_ = st ? errs::Error(errs::Kind::io, "end of file") : st.error();
  }
  // Releases Take's wait, so the outcome is set before it: a stream whose last frame is 129 ends
  // at 130.
  endedAt_ = last_ ? last_->f + 1 : from_;
  owner_.changed_.notify_all();
}

errs::Status SharedReads::Reader::Take(int w, int64_t f, std::vector<uint8_t>& raw,
                                       std::stop_token stop) {
  std::unique_lock lock(owner_.mu_);
  // Clears older frames first, leaving f or a later frame at the front.
  owner_.pass(w, f);
  std::deque<Frame>& q = waiting_[size_t(w)];
  if (!owner_.changed_.wait(lock, stop, [&] { return !q.empty() || endedAt_ >= 0; }))
    return cancelled();
  if (!q.empty() && q.front().f == f) {
    // The caller's old buffer comes back in exchange and is kept as a spare if its size fits.
    std::swap(raw, q.front().bytes);
    if (q.front().bytes.size() == bytes_ && spare_.size() < waiting_.size() + 1)
      spare_.push_back(std::move(q.front().bytes));
    q.pop_front();
    owner_.changed_.notify_all();
    return {};
  }
  if (q.empty() && last_ && f >= last_->f) {
    // Copied rather than swapped, as later frames may ask for the same picture.
    raw = last_->bytes;
    return {};
  }
  if (err_) return *err_;
  return errs::Error(fmt::format("picture: frame {} was read past before it was asked", f));
}

}  // namespace tulvo::picture
