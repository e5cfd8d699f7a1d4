// One fetch task: a slot, up to three retries of an attempt, and the
// attempt itself (space, download with resume, digest, unpack, move into
// place).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include <fmt/format.h>

#include "internal/logtail/log.h"
#include "internal/runtime/file_sum.h"
#include "internal/runtime/manager.h"
#include "internal/runtime/unpack.h"
#include "internal/safefile/write.h"
#include "internal/webclient/webclient.h"

namespace tulvo::runtime {

namespace fs = std::filesystem;
using steady = std::chrono::steady_clock;

namespace {

constexpr size_t kReadBuffer = 256 << 10;
// A server asking for a longer pause is still asked again after five minutes.
constexpr std::chrono::seconds kLongestRetryAfter{300};

// Retry-After in whole seconds; a date or anything else counts as none.
std::chrono::seconds retryAfterOf(const std::string& v) {
  // Six digits at most keep stol from overflowing and throwing. "120" gives two minutes; a signed
  // number or a date gives zero, which leaves the pause to the retry table.
  if (v.empty() || v.size() > 6 || v.find_first_not_of("0123456789") != std::string::npos)
    return {};
  return std::chrono::seconds(std::stol(v));
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string envOf(const char* name) {
  // getenv gives null for an unset name, and a string must not be built from null.
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The bytes already in the partial file; 0 when there is none or it is
// longer than the archive.
int64_t heldBytes(const std::string& partial, int64_t size) {
  std::error_code ec;
  const auto n = fs::file_size(partial, ec);
  // A file exactly as long as the archive counts as held in full, so install skips the download
  // and goes on to the digest.
  return ec || int64_t(n) > size ? 0 : int64_t(n);
}

}  // namespace

// A component's own address wins over the shared base. Empty means neither is set, which download
// reports as a failure.
std::string Manager::source(const Component& c) const {
  if (!c.url.empty()) return c.url;
  return base_.empty() ? "" : base_ + "/" + c.file;
}

// An archive is given two and a half times its size as room. For 100 MiB that is 250 MiB, so with
// 180 free the answer is 70. When the free space cannot be learned, or has become enough since the
// failure, the archive's size stands in, so the sentence does not ask for 0 MB.
int64_t Manager::shortBy(const Component& c) const {
  const int64_t want = c.size * 5 / 2;
  if (auto free = freeSpace(dir_); free && *free < want) return want - *free;
  return c.size;
}

// Runs one task from slot to result. Agents and other components draw on separate slot counts, so
// neither kind can use up the other's. The slot is held through the pauses between tries and is
// given back on each path that took one.
void Manager::fetch(std::stop_token stop, Component c) {
  const bool agent = c.kind == "agent";
  {
    std::unique_lock lock(mu_);
    int& slots = agent ? freeAgentSlots_ : freeSlots_;
    // A stop that arrives before a slot is free leaves here with nothing taken, so nothing has to
    // be given back.
    if (!slotFreed_.wait(lock, stop, [&] { return slots > 0; })) return;
    --slots;
  }
  std::optional<Failure> failed;
  for (size_t tries = 0;; ++tries) {
    failed = install(stop, c);
    if (!failed || stop.stop_requested()) break;
    logtail::Logf("runtime {} {}: {}", c.name, c.version, failed->text);
    const Fault f = faultOf(*failed, hostOf(source(c)), dir_, [&] { return shortBy(c); });
    // With three entries in retries there are up to four attempts, as the first one has no pause
    // before it.
    if (tries >= timing_.retries.size() || !waitingHelps(f.cause)) break;
    set(c.name, [](State& s) { s.retrying = true; });
    // A server that says when to come back is not asked sooner.
    const auto gap = std::max<std::chrono::milliseconds>(
        timing_.retries[tries],
        std::min<std::chrono::seconds>(failed->retryAfter, kLongestRetryAfter));
    if (!wait(stop, gap)) break;
  }
  // A stopped task leaves the part's state unreported, but it still gives its slot back below.
  if (!stop.stop_requested()) finish(c, failed);
  std::lock_guard lock(mu_);
  ++(agent ? freeAgentSlots_ : freeSlots_);
  slotFreed_.notify_all();
}

// Makes one attempt and returns no value on success. What is left on disk decides where the next
// attempt begins: a short partial file is resumed, a full one goes straight to the digest, and a
// removed one is fetched from the start.
std::optional<Failure> Manager::install(std::stop_token stop, const Component& c) {
  const int64_t want = c.size * 5 / 2;
  if (auto free = freeSpace(dir_); free && *free < want) return Failure::Space(want - *free);
  const std::string downloads = (fs::path(dir_) / ".downloads").string();
  if (auto st = safefile::MakeDirs(downloads, 0755); !st)
    return Failure::Folder(dir_, st.error().message(), st.error().code().value());
  const std::string partial = (fs::path(downloads) / (c.file + ".part")).string();

  int64_t held = heldBytes(partial, c.size);
  std::unique_ptr<FileSum> sum;
  if (held < c.size) {
    auto failed = download(stop, c, partial, held, sum);
    // The kept bytes are of no use to the server: they are gone, and the
    // archive comes again whole rather than the part failing as refused.
    if (failed && failed->kind == Failure::Kind::status && failed->status == 416 && held > 0) {
      // With held at 0 the second request carries no Range, so it asks for the whole archive.
      held = 0;
      failed = download(stop, c, partial, held, sum);
    }
    if (failed) return failed;
  } else {
    sum = std::make_unique<FileSum>(partial, held);
  }
  std::error_code ec;
  auto hex = sum->Hex(c.size);
  if (!hex) return Failure::Folder(dir_, hex.error().message(), hex.error().code().value());
  if (*hex != lower(c.sha256)) {
    // A partial file with the wrong digest must go. Being full length, it would otherwise be taken
    // as complete on the next try and fail the same way.
    fs::remove(partial, ec);
    return Failure::Damaged();
  }

  set(c.name, [&](State& s) {
    // A part that already reads "ready" keeps that state while its update is unpacked.
    s.done = c.size;
    s.retrying = false;
    if (s.state != "ready") s.state = "unpacking";
  });
  const std::string dest = versionDir(c, c.version);
  // Unpacking happens beside the final folder, so a half-unpacked tree does not appear under the
  // final name and the move is a rename within one parent. Remains of an interrupted run are
  // cleared first.
  const std::string tmp = dest + ".unpacking";
  fs::remove_all(tmp, ec);
  Refusal refusal;
  if (auto st = Unpack(partial, c.file, tmp, caps_, &refusal); !st) {
    fs::remove_all(tmp, ec);
    const std::string text = st.error().message();
    // Without a refusal the trouble lies on this machine, so the partial file is kept and the next
    // try can unpack it without downloading.
    if (refusal.kind == Refusal::Kind::none)
      return Failure::Folder(dir_, text, st.error().code().value());
    // The archive itself is at fault: the next try downloads it anew
    // rather than failing the same way on the kept bytes.
    fs::remove(partial, ec);
    if (refusal.kind == Refusal::Kind::unsafe) return Failure::Unsafe(text, refusal.entry);
    if (refusal.kind == Refusal::Kind::tooBig) return Failure::TooBig(text);
    return Failure::Damaged(text);
  }
  if (auto failed = settle(stop, tmp, dest)) return failed;
  // The archive goes only after the move has succeeded. If settle fails, the next try still has it
  // and unpacks again.
  fs::remove(partial, ec);
  return std::nullopt;
}

// Fetches what is missing from the partial file. held goes in as the resume point and comes out as
// the bytes now on disk; sum is created once an archive body is accepted, so it is set whenever
// this returns no failure.
std::optional<Failure> Manager::download(std::stop_token stop, const Component& c,
                                         const std::string& partial, int64_t& held,
                                         std::unique_ptr<FileSum>& sum) {
  const std::string url = source(c);
  if (url.empty()) return Failure{.text = "no address is set for the runtime downloads"};
  auto proxied = proxy(url, envOf);
  if (!proxied) return Failure::Network(proxied.error().message());

  webclient::Request req;
  req.url = url;
  req.proxy = *proxied;
  req.limit = std::chrono::milliseconds(0);
  req.headersWithin = timing_.stallAfter;
  req.lowSpeed = 1;
  // The cast to seconds drops fractions, so a stall time of 500 ms would become 0. The lower bound
  // makes it one second.
  req.lowSpeedFor = std::max(std::chrono::seconds(1),
                             std::chrono::duration_cast<std::chrono::seconds>(timing_.stallAfter));
  req.stop = stop;
  req.chunk = kReadBuffer;
  // The runtime token goes only to the runtime's own download service.
  if (!token_.empty() && c.url.empty())
    req.headers.emplace_back("Authorization", "Bearer " + token_);
  if (held > 0) req.headers.emplace_back("Range", fmt::format("bytes={}-", held));

  int out = -1;
  bool taking = false;  // the answer's body is the archive
  int status = 0;
  std::optional<Failure> failed;
  auto lastTold = steady::now();
  std::chrono::seconds retryAfter{0};
  req.OnHeaders = [&](const webclient::Answer& a) {
    status = a.status;
    retryAfter = retryAfterOf(a.Header("Retry-After"));
    // The server ignored the Range: start over.
    if (a.status == 200 && held > 0) held = 0;
    // A 206 is accepted only when a Range was sent. With any other status taking stays false, the
    // body is dropped and the status is reported after the exchange.
    if (!(a.status == 200 || (a.status == 206 && held > 0))) return;
    // A resumed file is appended to. A fresh start truncates, which also clears old bytes when the
    // server answered a Range with the whole archive.
    out = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (held > 0 ? O_APPEND : O_TRUNC),
                 0644);
    if (out < 0) {
      failed =
          Failure::Folder(dir_, fmt::format("open {}: {}", partial, std::strerror(errno)), errno);
      return;
    }
    taking = true;
    // Read back from the file's start, the bytes kept before included.
    sum = std::make_unique<FileSum>(partial, held);
    const int64_t done = held;
    set(c.name, [&](State& s) {
      s.done = done;
      s.retrying = false;
      s.clearFault();
      if (s.state != "ready") s.state = "downloading";
    });
  };
  req.OnBody = [&](std::string_view chunk) {
    if (failed) return false;
    if (!taking) return true;  // an error page, dropped
    // Checked before writing, so the file does not grow past the expected size: with 900 of 1000
    // bytes held, a chunk of 200 ends the download as damaged.
    if (held + int64_t(chunk.size()) > c.size) {
      ::close(out);
      // Marks the descriptor as closed, so the close after the exchange does not run on it twice.
      out = -1;
      std::error_code ec;
      fs::remove(partial, ec);
      failed = Failure::Damaged();
      return false;
    }
    for (size_t off = 0; off < chunk.size();) {
      // write may take only part of the chunk, so the loop goes on from off until all of it is on
      // disk. An interrupted call is simply repeated.
      ssize_t n = ::write(out, chunk.data() + off, chunk.size() - off);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        failed = Failure::Folder(dir_, fmt::format("write {}: {}", partial, std::strerror(errno)),
                                 errno);
        return false;
      }
      off += size_t(n);
    }
    held += int64_t(chunk.size());
    // Told only after the write, because the sum reads the bytes back from the file.
    sum->Grew(held);
    if (auto now = steady::now(); now - lastTold > timing_.progressEvery) {
      lastTold = now;
      const int64_t done = held;
      set(c.name, [&](State& s) { s.done = done; });
    }
    return true;
  };
  auto [answer, fault] = webclient::Exchange(req);
  if (out >= 0) ::close(out);
  if (failed) return failed;
  // A connection that broke in the middle of the body does not end here. It goes on to the byte
  // count below, and the partial file stays for the next try to resume.
  if (!answer && !taking) return Failure::Network(fault.message, fault.tls);
  if (!taking) {
    if (status == 416 && held > 0) {
      std::error_code ec;
      fs::remove(partial, ec);
    }
    Failure f = Failure::Status(c.file, status);
    f.retryAfter = retryAfter;
    return f;
  }
  // The length decides, even if the exchange reported a fault after the last byte. Whether the
  // bytes are right is left to the digest in install.
  if (held == c.size) {
    set(c.name, [&](State& s) { s.done = c.size; });
    return std::nullopt;
  }
  if (fault.timedOut) return Failure::Network(fmt::format("{}: {}", c.file, fault.message));
  return Failure::Network(fmt::format("{}: got {} of {} bytes", c.file, held, c.size));
}

// Replaces dest with the unpacked folder. Each try clears dest again, which is no error when it is
// already gone, so a failed rename can be repeated. Two entries in settleWaits allow three tries;
// a stop during a wait returns the last error.
std::optional<Failure> Manager::settle(std::stop_token stop, const std::string& tmp,
                                       const std::string& dest) {
  std::error_code ec;
  for (size_t tries = 0;; ++tries) {
    ec.clear();
    fs::remove_all(dest, ec);
    if (!ec) fs::rename(tmp, dest, ec);
    if (!ec) return std::nullopt;
    if (tries >= timing_.settleWaits.size() || !wait(stop, timing_.settleWaits[tries]))
      return Failure::Folder(dir_, fmt::format("move {}: {}", tmp, ec.message()), ec.value());
  }
}

// Records the outcome of the whole fetch under the lock. The event is sent after the block has
// released mu_.
void Manager::finish(const Component& c, const std::optional<Failure>& failed) {
  {
    std::lock_guard lock(mu_);
    part* p = find(c.name);
    p->busy = false;
    p->st.retrying = false;
    if (!failed) {
      p->fails = 0;
      p->cur = c.version;
      writeCurrent();
      applyPath();
      PartLife().Move(p->st.state, "ready");
      p->st.version = c.version;
      p->st.path = versionDir(c, c.version);
      p->st.done = c.size;
      p->st.updating = false;
      p->st.clearFault();
    } else {
      ++p->fails;
      const Fault f = faultOf(*failed, hostOf(source(c)), dir_, [&] { return shortBy(c); });
      p->again = {};
      if (comesBack(f.cause) && !timing_.retryGaps.empty()) {
        // The gap grows with the failures in a row and stays at the last entry. With three gaps
        // the first failure uses index 0, and the third and later ones use index 2.
        size_t at = std::min<size_t>(std::max(p->fails, 1), timing_.retryGaps.size()) - 1;
        p->again = steady::now() + timing_.retryGaps[at];
      }
      // A failed update leaves the installed version in place, so the part stays "ready" and the
      // fault is not put in its state.
      if (p->st.state == "ready") {
        p->st.updating = false;
      } else {
        PartLife().Move(p->st.state, "failed");
        p->st.error = f.words;
        p->st.cause = f.cause;
        p->st.need = f.need;
        p->st.where = f.where;
        p->st.detail = f.detail;
      }
    }
  }
  emit(c.name);
}

}  // namespace tulvo::runtime
