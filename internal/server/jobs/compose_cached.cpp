/*
 * Composes a range of frames in order for a sink, reusing stretches that an earlier render kept on
 * disk. The timeline's segments decide what can be kept: a segment with a file is decoded and
 * replayed, one without is drawn and encoded at the same time, and the frames between segments are
 * only drawn. A new file is written under a name of its own and given the kept name once it is
 * complete, so a file under the kept name is always a whole stretch. Failing to keep a stretch
 * costs the file, mostly not the render.
 */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <system_error>

#include <fmt/format.h>

#include "internal/osproc/command.h"
#include "internal/osproc/fd.h"
#include "internal/project/rates.h"
#include "internal/safefile/write.h"
#include "internal/server/jobs/compose_frames.h"
#include "internal/server/picture/frame_pipe.h"
#include "internal/server/picture/render_cache.h"

namespace tulvo::jobs {

namespace fs = std::filesystem;

namespace {

errs::Error sysErr(std::string_view op, const std::string& path, int code) {
  return errs::Error::System(std::string(op), path, std::error_code(code, std::generic_category()));
}

// A name for this render's own part file beside the kept file, so renders
// keeping the same stretch at once never write into one file.
std::string partOf(const std::string& kept) {
  // The counter separates renders in this process, the process id and the random salt those of
  // different processes. The name ends in .mkv because FFmpeg picks the container from it.
  static std::atomic<uint64_t> count{0};
  static const uint32_t salt = std::random_device{}();
  return fmt::format("{}.{}-{:08x}-{}.part.mkv", kept, ::getpid(), salt, ++count);
}

// Moves the part file onto the kept name unless a file holds it already:
// then another render kept the same stretch first, and the part goes.
void settle(const std::string& part, const std::string& kept) {
  // EINVAL means the file system doesn't know the no-replace flag, ENOSYS that the kernel lacks
  // the call. With EEXIST another render was first, and there is nothing to do but drop the part.
  if (::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) != 0 &&
      (errno == EINVAL || errno == ENOSYS))
    (void)::link(part.c_str(), kept.c_str());  // a link is exclusive too
  // After a rename the part name is gone already and this does nothing; after a link it takes away
  // the second name and the data stays under the kept one.
  std::error_code ec;
  fs::remove(part, ec);
}

// FFmpeg decoding a kept file to raw frames on a pipe.
class KeptReader {
 public:
  // Covers the ways out that called neither Kill nor Finish. The stop callback goes first: its
  // destructor waits for a call running on another thread, so none can use cmd_ afterwards.
  ~KeptReader() {
    onStop_.reset();
    if (cmd_.pid > 0 && !waited_) {
      (void)cmd_.cancel(cmd_);
      out_.reset();
      (void)osproc::Wait(cmd_);
    }
  }

  errs::Status Start(std::stop_token stop, const std::string& file, const std::string& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return sysErr("start", "ffmpeg", errno);
    out_.reset(fds[0]);
    // The parent's copy of the write end closes when Start returns. Were it kept open, reading
    // would never meet the end of the stream after FFmpeg exits.
    osproc::Fd childOut(fds[1]);
    cmd_.program = "ffmpeg";
    cmd_.args = {"-nostdin", "-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", pipe, "-"};
    cmd_.out = childOut.get();
    osproc::KillTree(cmd_);
    if (errs::Status st = osproc::Start(cmd_); !st) return st;
    // The descriptor behind this number is about to be closed, so the command must not go on
    // naming it.
    cmd_.out = -1;
    // Set up only once there is a process to cancel. If the stop was requested earlier, the
    // constructor runs the callback at once, so no stop is missed.
    onStop_.emplace(std::move(stop), std::function<void()>([this] { (void)cmd_.cancel(cmd_); }));
    return {};
  }

  // Exactly out.size() bytes.
  errs::Status Read(std::span<uint8_t> out) {
    // A pipe hands over what it has, often less than a frame, so reads go on until the frame is
    // full. A stream ending between frames gives "EOF", one ending inside a frame "unexpected
    // EOF".
    size_t got = 0;
    while (got < out.size()) {
      ssize_t n = ::read(out_.get(), out.data() + got, out.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return sysErr("read", "ffmpeg", errno);
      if (n == 0) return errs::Error(got == 0 ? "EOF" : "unexpected EOF");
      got += size_t(n);
    }
    return {};
  }

  // Kills FFmpeg and waits for it.
  void Kill() {
    onStop_.reset();
    (void)cmd_.cancel(cmd_);
    // Closing the read end before waiting keeps FFmpeg from blocking on a full pipe that nobody
    // empties.
    out_.reset();
    (void)osproc::Wait(cmd_);
    waited_ = true;
  }

  // Lets FFmpeg finish: whatever it still writes is read and dropped.
  void Finish() {
    // Without this reading FFmpeg could block on a full pipe and the wait would never end. The
    // stop callback stays until after the wait, so a stop can still cut it short.
    char spill[65536];
    for (;;) {
      ssize_t n = ::read(out_.get(), spill, sizeof spill);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
    }
    out_.reset();
    (void)osproc::Wait(cmd_);
    onStop_.reset();
    waited_ = true;
  }

 private:
  osproc::Command cmd_;
  osproc::Fd out_;
  std::optional<std::stop_callback<std::function<void()>>> onStop_;
  bool waited_ = false;
};

// Hands the kept frames of [from, to) to the sink.
errs::Status replay(std::stop_token stop, const std::string& kept, const Plan& plan, size_t bytes,
                    int64_t from, int64_t to, const FrameSink& sink) {
  KeptReader r;
  if (errs::Status st = r.Start(stop, kept, plan.Pipe); !st)
    return errs::Error(st.error().kind(), "a kept stretch can't be read: " + st.error().message());
  std::vector<uint8_t> buf(bytes);
  // The file holds just this segment, so its first frame is frame from and the rest follow in
  // order, with no seeking.
  for (int64_t f = from; f < to; ++f) {
    if (errs::Status st = r.Read(buf); !st) {
      r.Kill();
      // A stop kills FFmpeg, which looks here like a stream that ended early, so the stop is asked
      // about before the file is blamed.
      if (stop.stop_requested()) return errs::Error(errs::Kind::cancelled, "context canceled");
      return errs::Error("a kept stretch can't be read: " + st.error().message());
    }
    if (errs::Status st = sink(f, buf); !st) {
      r.Kill();
      return st;
    }
  }
  r.Finish();
  return {};
}

// Draws [from, to) while keeping its frames in a part file, moved onto the
// kept name once the drawing and the keeping both went well.
errs::Status keep(std::stop_token stop, const server::Server& s, std::shared_ptr<engine::Engine> e,
                  std::shared_ptr<const engine::Timeline> t, const Plan& plan, int64_t from,
                  int64_t to, int n, const picture::CompOpts& o, const std::string& kept,
                  const FrameSink& sink) {
  const std::string part = partOf(kept);
  // Raw video carries no header, so pixel format, size and rate are given ahead of the input. FFV1
  // is lossless: a replayed stretch has the same pictures as the drawn one.
  auto started = picture::FramePipe::Start(stop, {"-nostdin", "-v",
                                                  "error",    "-y",
                                                  "-f",       "rawvideo",
                                                  "-pix_fmt", plan.Pipe,
                                                  "-s",       fmt::format("{}x{}", o.W, o.H),
                                                  "-r",       project::RateArg(t->fps),
                                                  "-i",       "pipe:0",
                                                  "-c:v",     "ffv1",
                                                  "-level",   "3",
                                                  "-slices",  "16",
                                                  part});
  if (!started) {
    // The stretch is still drawn, only not kept.
    return composeFrames(stop, s, std::move(e), std::move(t), plan, from, to, n, o, sink);
  }
  std::unique_ptr<picture::FramePipe> pipe = std::move(*started);
  const errs::Status drawn =
      composeFrames(stop, s, std::move(e), std::move(t), plan, from, to, n, o,
                    [&](int64_t f, std::span<const uint8_t> bytes) -> errs::Status {
                      // The encoder gets the frame before the sink does; an error from either ends
                      // the drawing and becomes the result.
                      if (errs::Status st = pipe->Write(bytes); !st) return st;
                      return sink(f, bytes);
                    });
  // Close is asked for only after a full drawing. Its failure means an incomplete file, which is
  // removed below.
  const errs::Status ended = drawn ? pipe->Close() : errs::Status{};
  pipe.reset();
  if (drawn && ended)
    settle(part, kept);
  else {
    std::error_code ec;
    fs::remove(part, ec);
  }
  // The keeping's own end isn't reported: by then the sink has every frame of the stretch.
  return drawn;
}

}  // namespace

// Whatever changes the pictures for the same hash has to be in this name, or a render would replay
// frames made with other settings. Width and height are not in it: Segments is given them when it
// makes the hash.
std::string KeptFile(const std::string& projectDir, const std::string& hash, const Plan& plan,
                     const picture::CompOpts& o) {
  // The quality tells proxy pictures from the originals' ones.
  return fmt::format("{}/cache/render/{}.{}.{}.{}{}{}.{}.mkv", projectDir, hash, plan.Pipe, o.HDR,
                     o.Deep ? "true" : "false", o.View, o.Scene, o.Full ? "full" : "proxy");
}

Cached composeCached(std::stop_token stop, const server::Server& s,
                     std::shared_ptr<engine::Engine> e, std::shared_ptr<const engine::Timeline> t,
                     const Plan& plan, int64_t first, int64_t end, int n,
                     const picture::CompOpts& o, const FrameSink& sink) {
  Cached out;
  const std::string dir = e->Dir();
  if (errs::Status st = safefile::MakeDirs(dir + "/cache/render", 0755); !st) {
    out.status = st;
    return out;
  }
  // Float pixel formats are drawn straight through, with nothing kept or replayed.
  if (plan.Pipe.find("f32") != std::string::npos) {
    out.status = composeFrames(stop, s, std::move(e), std::move(t), plan, first, end, n, o, sink);
    return out;
  }
  const size_t bytes = plan.FrameBytes(o.W, o.H);
  // The first frame not yet handed to the sink. With the range 0 to 100 and segments 20 to 50 and
  // 80 to 120, frames 0 to 19 are drawn, 20 to 49 kept or replayed, and the second segment is
  // passed over because it ends after 100; the last call draws 50 to 99. This relies on the
  // segments coming in ascending order.
  int64_t mark = first;
  for (const picture::Segment& sg : picture::Segments(*e, *t, o.W, o.H)) {
    // A segment only partly in the range can't be kept whole. mark stays where it is, so its
    // frames fall to the next plain drawing.
    if (sg.From < first || sg.To > end || sg.To <= sg.From) continue;
    if (mark < sg.From) {
      if (errs::Status st = composeFrames(stop, s, e, t, plan, mark, sg.From, n, o, sink); !st) {
        out.status = st;
        return out;
      }
    }
    mark = sg.To;
    const std::string kept = KeptFile(dir, sg.Hash, plan, o);
    std::error_code ec;
    // An error while looking also counts as no file, and the stretch is drawn.
    if (!fs::exists(kept, ec)) {
      if (errs::Status st = keep(stop, s, e, t, plan, sg.From, sg.To, n, o, kept, sink); !st) {
        out.status = st;
        return out;
      }
      continue;
    }
    if (errs::Status st = replay(stop, kept, plan, bytes, sg.From, sg.To, sink); !st) {
      out.status = st;
      return out;
    }
    // Counts only frames read back from disk, and only once their whole stretch has reached the
    // sink.
    out.reused += sg.To - sg.From;
  }
  // The frames after the last segment used, or the whole range when none was. This is the last use
  // of the engine and the timeline, so they are moved here and copied in the loop.
  if (mark < end)
    out.status = composeFrames(stop, s, std::move(e), std::move(t), plan, mark, end, n, o, sink);
  return out;
}

}  // namespace tulvo::jobs
