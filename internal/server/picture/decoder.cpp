/*
 * Opens a clip's frames and turns them into pictures. The frames come from one of three places: a
 * reader shared with other compositors, a ramp file written whole beforehand, or the pipe of an
 * FFmpeg process of the decoder's own. A request maps the timeline frame through the clip's unit,
 * brings that frame's bytes into raw_, and converts them to a float picture only when needed;
 * stale_ marks bytes not yet converted. Since raw_ and last_ are reused, what a call hands out
 * holds only until the next one.
 */
#include "internal/server/picture/decoder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>

#include <fmt/format.h>

#include "internal/osproc/run.h"
#include "internal/project/ff_stream.h"
#include "internal/render/pixels.h"
#include "internal/text/parallel.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::picture {

namespace {

errs::Error cancelled() { return errs::Error(errs::Kind::cancelled, "context canceled"); }

// Reads errno, so it must be called straight after the system call that failed.
errs::Error systemError(const char* op, const std::string& what) {
  return errs::Error::System(op, what, std::error_code(errno, std::generic_category()));
}

// A new file for a ramp's frames in the temporary folder, readable by this
// user alone, with a name no other decoder has.
errs::Result<std::pair<osproc::Fd, std::string>> newRampFile() {
  std::error_code ec;
  std::string path = (std::filesystem::temp_directory_path(ec) / "tulvo-ramp-XXXXXX.raw").string();
  if (ec) path = "/tmp/tulvo-ramp-XXXXXX.raw";
  // The 4 is the length of ".raw"; the six X before it are replaced in place, so path then holds
  // the real name. The file is created with mode 0600, and O_CLOEXEC keeps the descriptor out of
  // child processes.
  const int fd = ::mkostemps(path.data(), 4, O_CLOEXEC);
  if (fd < 0) return systemError("create", path);
  return std::pair{osproc::Fd(fd), path};
}

}  // namespace

errs::Status Decoder::from(const DecodeFor& d, const Reading& rd) {
  if (d.aces) {
    auto hdr = d.spaces.ToWorking(rd.space);
    if (!hdr) return hdr.error();
    hdr_ = *hdr;
  }
  if (rd.toPQ == ToPQ::fromSDR) toPQ_ = deliver::SDRToPQ;
  if (rd.toPQ == ToPQ::fromHLG) toPQ_ = deliver::HLGToPQ;
  w_ = rd.w;
  h_ = rd.h;
  next_ = rd.next;
  only_ = rd.only;
  allFrom_ = rd.allFrom;
  single_ = rd.single;
  unit_ = rd.unit;
  deep_ = rd.deep;
  floats_ = rd.floats;
  planes_ = rd.planes;
  if (rd.yuv) {
    yuv_ = true;
    frame_->Form = *rd.yuv;
  }
  first_ = rd.first;
  // This length is taken as the frame size by every later read, so it has to stay the same for the
  // decoder's life.
  raw_.resize(rd.FrameBytes());
  return {};
}

errs::Result<std::unique_ptr<Decoder>> decoder(std::stop_token stop, const DecodeFor& d,
                                               const Layer& l, int64_t f) {
  std::unique_ptr<Decoder> dec(new Decoder());
  // Join may succeed with no reader, as when the frames don't fit the budget; the decoder then
  // goes on to open a reading of its own.
  if (d.O.Only && d.O.Shared) {
    auto joined = d.O.Shared->Join(d, l);
    if (!joined) return joined.error();
    if (*joined) {
      if (errs::Status st = dec->from(d, (*joined)->Read()); !st) return st.error();
      dec->shared_ = std::move(*joined);
      dec->turn_ = int(d.O.Only->At);
      dec->stop_ = std::move(stop);
      return dec;
    }
  }
  auto rd = readingOf(stop, d, l, f);
  if (!rd) return rd.error();
  if (errs::Status st = dec->from(d, *rd); !st) return st.error();
  const size_t bytes = rd->FrameBytes();

  if (rd->ramp) {
    auto made = newRampFile();
    if (!made) return made.error();
    // The decoder owns the file before FFmpeg runs, so its destructor deletes it on each error
    // return below.
    dec->store_ = std::move(made->first);
    dec->storePath_ = made->second;
    rd->args.push_back(project::FileArg(dec->storePath_));
    osproc::Ran ran = osproc::CombinedOutput(stop, osproc::DecodeTime, "ffmpeg", rd->args);
    if (!ran.status)
      return errs::Error(ran.status.error().kind(),
                         fmt::format("a ramp's frames: {}: {}", ran.status.error().message(),
                                     textfmt::TrimSpace(ran.output)));
    struct stat st {};
    if (::fstat(dec->store_.get(), &st) != 0) return systemError("stat", dec->storePath_);
    // Division drops a partly written last frame. At 64 × 36 in rgba a frame is 9216 bytes, so a
    // file of 110592 holds 12. An empty file gives 0, which fails only when a picture is asked
    // for.
    dec->stored_ = int64_t(size_t(st.st_size) / bytes);
    return dec;
  }

  // Set before start(), which registers its kill callback on this token.
  dec->stop_ = std::move(stop);
  // nextPiece runs long after this call, so it needs its own copies of d and l. The layer copy
  // still points at the caller's clip and source, which must outlive the decoder.
  if (rd->pieceEnd > 0) {
    dec->pieceEnd_ = rd->pieceEnd;
    dec->for_.emplace(d);
    dec->layer_ = l;
  }
  if (errs::Status st = dec->start(std::move(rd->args), bytes); !st) return st.error();
  return dec;
}

errs::Status Decoder::start(std::vector<std::string> args, size_t bytes) {
  auto out = StartFrames(cmd_, std::move(args), bytes);
  if (!out) return out.error();
  out_ = std::move(*out);
  if (!single_) ahead_ = std::make_unique<ReadAhead>(out_.get(), bytes, AheadDepth(bytes));
  // Registered last, once cmd_ is a running process: if the stop was already requested, the
  // callback runs right here. It only kills; end() does the waiting.
  onStop_.emplace(stop_, [this] { (void)cmd_.cancel(cmd_); });
  return {};
}

void Decoder::end() {
  // The stop callback is let go first: it may not kill a process being
  // replaced.
  onStop_.reset();
  if (ahead_) ahead_->Quit();
  if (cmd_.pidfd) {
    (void)cmd_.cancel(cmd_);
    (void)osproc::Wait(cmd_);
  }
  // The process is gone, so a read under way has returned.
  ahead_.reset();
  // Closed only after the read-ahead task is gone, since that task reads from this descriptor.
  out_.reset();
  cmd_ = osproc::Command{};
}

// Opens the reading that begins at next_, where the last piece ended. If the new reading has no
// piece end, advance() takes the end of its stream as the end of the clip.
errs::Status Decoder::nextPiece() {
  auto rd = readingOf(stop_, *for_, layer_, next_);
  if (!rd) return rd.error();
  if (rd->FrameBytes() != raw_.size())
    return errs::Error(errs::Kind::internal, "a backwards clip's pieces differ in frame size");
  end();
  pieceEnd_ = rd->pieceEnd;
  return start(std::move(rd->args), raw_.size());
}

errs::Status Decoder::read() {
  if (ahead_) return ahead_->Next(raw_);
  return ReadFrame(out_.get(), raw_);
}

void Decoder::fill() {
  // last_ may be a picture of the right size without pixels, left by a frameAt that did not
  // convert, so an empty P also needs a new buffer.
  if (!last_ || last_->P.empty()) last_ = text::NewPic(w_, h_);
  text::Pic& p = *last_;
  if (yuv_)
    gpu::ToPic(*frame_, p);
  else if (planes_)
    YUV420ToPic(raw_, w_, h_, kBT709, p);
  else if (floats_)
    render::PremultF32(raw_, p, w_, h_);
  else if (deep_)
    render::Premult16(raw_, p, w_, h_);
  else
    render::Premult(raw_, p, w_, h_);
  if (toPQ_) deliver::HDRMapPic(p, toPQ_);
  if (!hdr_) return;
  const colour::Transform& t = *hdr_;
  // The transform needs straight colour, so each pixel is divided by its alpha and multiplied
  // back: 0.25 at alpha 0.5 goes in as 0.5. Pixels with no alpha are skipped, which also avoids
  // dividing by zero.
  text::Parallel(w_ * h_, [&](int lo, int hi) {
    for (int i = lo; i < hi; ++i) {
      float* px = &p.P[size_t(i) * 4];
      const float a = px[3];
      if (a <= 0) continue;
      const colour::RGB c = t.Apply(px[0] / a, px[1] / a, px[2] / a);
      for (int k = 0; k < 3; ++k) px[k] = c[size_t(k)] * a;
    }
  });
}

errs::Result<const text::Pic*> Decoder::fromStore(int64_t f) {
  // Here f is a source frame, held to the frames stored. With first_ 40 and 12 frames, 47 reads
  // index 7, 60 reads 11 and 30 reads 0. With none stored the result is -1.
  const int64_t i = std::min(stored_ - 1, std::max<int64_t>(0, f - first_));
  if (i < 0) return errs::Error(errs::Kind::notFound, "no picture");
  const off_t at = off_t(i) * off_t(raw_.size());
  size_t got = 0;
  // pread may return less than asked or be interrupted by a signal, so it goes on until the frame
  // is whole.
  while (got < raw_.size()) {
    const ssize_t n = ::pread(store_.get(), raw_.data() + got, raw_.size() - got, at + off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return systemError("read", storePath_);
    if (n == 0) return errs::Error(errs::Kind::io, "no picture: unexpected end of file");
    got += size_t(n);
  }
  fill();
  return &*last_;
}

errs::Status Decoder::takeShared(int64_t f) {
  // One before the next unread frame gives the last picture again.
  if (read_ && f < next_) return {};
  if (stop_.stop_requested()) return cancelled();
  if (errs::Status st = shared_->Take(turn_, f, raw_, stop_); !st) {
    if (stop_.stop_requested() || st.error().kind() == errs::Kind::cancelled) return cancelled();
    return errs::Error(st.error().kind(), "no picture: " + st.error().message());
  }
  // Frames skipped on the way are not read one by one as from a pipe; the shared reader is asked
  // for f directly.
  next_ = f + 1;
  read_ = stale_ = true;
  return {};
}

// Reads until next_ has passed f, each frame overwriting the one before: with next_ 10 and f 12 it
// reads 10, 11 and 12 and leaves next_ at 13. The first call reads a frame even when f lies before
// next_.
errs::Status Decoder::advance(int64_t f) {
  if (shared_) return takeShared(f);
  // Only the picture asked for is converted, not those read on over.
  while (f >= next_ || !read_) {
    // A process its context killed would hold its last picture for good.
    if (stop_.stop_requested()) return cancelled();
    if (errs::Status st = read(); !st) {
      if (stop_.stop_requested()) return cancelled();
      // A piece read to its end: the next one follows on.
      if (pieceEnd_ > 0 && next_ == pieceEnd_) {
        if (errs::Status opened = nextPiece(); !opened) return opened.error();
        continue;
      }
      // Past the end of the stream the last picture holds.
      if (!read_) return errs::Error(st.error().kind(), "no picture: " + st.error().message());
      // Asking for f again now returns at once. stale_ is left alone, so a held picture already
      // converted is not converted again.
      next_ = f + 1;
      break;
    }
    ++next_;
    // The process leaves out other compositors' frames, so next_ must jump as its output does:
    // with turns of 7-10 and 19-22, 19 follows 10. From allFrom_ on it writes every frame.
    if (only_ && next_ < allFrom_) next_ = std::min(only_->NextFrom(next_), allFrom_);
    read_ = stale_ = true;
    if (single_) {
      // A still has one frame, now in raw_, so its process can end here.
      stop();
      break;
    }
  }
  return {};
}

errs::Result<const text::Pic*> Decoder::frameAt(int64_t f, bool convert) {
  if (!single_ || !last_) {
    if (unit_) f = (*unit_)(f);
    if (store_) return fromStore(f);
    if (errs::Status st = advance(f); !st) return st.error();
  }
  // Without convert a YUV frame stays stale, so a later call that wants pixels still converts it.
  if (stale_ && (convert || !yuv_)) {
    fill();
    stale_ = false;
  }
  // The frame's size alone until the CPU needs its pixels.
  if (!last_) last_ = text::Pic{w_, h_, {}};
  return &*last_;
}

errs::Result<std::optional<Decoder::Raw>> Decoder::rawAt(int64_t f) {
  // Decided before anything is read, so a caller given none can ask frameAt for the same frame.
  if (store_ || deep_ || floats_ || hdr_ || toPQ_ || yuv_) return std::optional<Raw>();
  // A still's one frame stays in raw_ once read.
  if (single_ && read_) return std::optional<Raw>(Raw{raw_, w_, h_, false, stillMark()});
  if (unit_) f = (*unit_)(f);
  if (errs::Status st = advance(f); !st) return st.error();
  return std::optional<Raw>(Raw{raw_, w_, h_, planes_, single_ && read_ ? stillMark() : 0});
}

uint64_t Decoder::stillMark() {
  // Counting starts at 1, leaving 0 to mean no mark. The counter is atomic because decoders on
  // different threads share it.
  static std::atomic<uint64_t> marks{0};
  if (mark_ == 0) mark_ = ++marks;
  return mark_;
}

// Reached from the destructor, from the owner and from advance() after a still's frame; call_once
// makes the later calls harmless.
void Decoder::stop() {
  std::call_once(once_, [this] {
    shared_.reset();
    end();
    if (store_) {
      store_.reset();
      ::unlink(storePath_.c_str());
    }
  });
}

}  // namespace tulvo::picture
