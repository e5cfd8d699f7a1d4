// The play task: frames from a start in steps of the speed, at most ten
// steps ahead of the frame the shell shows.
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/gpu/result_area.h"
#include "internal/logtail/log.h"
#include "internal/server/picture/viewer/native_view.h"
#include "internal/text/parallel.h"

namespace tulvo::viewer {
namespace {

using namespace std::chrono_literals;

constexpr int64_t kAhead = 10;
constexpr auto kPoll = 4ms;

// Sleeps for the pause unless the stop comes first: whether it came.
bool stopped(std::stop_token stop, std::chrono::milliseconds pause) {
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  cv.wait_for(lock, stop, pause, [] { return false; });
  return stop.stop_requested();
}

// Whether the shown frame lies behind the start in the playing direction.
bool behind(int64_t sh, int64_t a, int64_t v) { return v > 0 ? sh < a : sh > a; }

}  // namespace

void NativeView::play(PlayAsk ask) {
  task_ = std::jthread([this, ask = std::move(ask)](std::stop_token stop) { run(stop, ask); });
}

void NativeView::run(std::stop_token stop, const PlayAsk& ask) {
  auto c = comp(ask.s, ask.e, ask.t, true);
  const bool hdrFrames = pq(*ask.e);
  const int64_t a = ask.at, v = ask.speed, last = std::max<int64_t>(ask.end, 1);
  int64_t lastF = -1;  // the frame drawn last
  // A plain cut's frame, or one drawn in bands, is packed straight into
  // a frame buffer while it is drawn. Any other is packed into its buffer
  // and written to its slot while the next one is drawn, so the two
  // buffers take turns; the compositor's canvas is traded for this one
  // after each frame (it draws every pixel of the next), and so are the
  // helper's packed bytes (it writes all of the next), and the helper's
  // area drawn in place. Each is made at its first trade: a cut whose
  // frames all go straight or in bands needs none.
  std::array<std::vector<uint8_t>, 2> frames;
  frames[0].swap(buf);  // the show's buffer, given back at the end
  frames[1].resize(frames[0].size());
  size_t turn = 0;
  std::vector<float> canvas;
  gpu::ResultArea area;
  std::vector<uint8_t> written;
  std::future<errs::Status> writing;
  int64_t writtenF = -1;  // the frame being written
  auto failed = [&](int64_t f, const errs::Error& err) {
    logtail::Logf("viewer: {} stopped playing at frame {}: {}", id, f, err.message());
    nlohmann::json ev{{"type", "view"}, {"id", id}, {"gen", ask.gen}, {"error", err.message()}};
    ask.proj->Told.Emit(ev.dump());
  };
  for (int64_t f = a; f >= 0 && f < last;) {
    if (stop.stop_requested() || ask.proj->Gone.Fired()) break;
    int64_t sh = shown();
    if (sh < 0 || behind(sh, a, v)) sh = a;
    if ((f - sh) / v >= kAhead) {
      if (stopped(stop, kPoll)) break;
      continue;
    }
    // Decoders read forward only: an earlier frame needs a compositor
    // that starts there.
    if (f < lastF) c = comp(ask.s, ask.e, ask.t, true);
    lastF = f;
    std::vector<uint8_t>& frame = frames[turn];
    turn ^= 1;
    c->Into = frame;
    auto drawnNow = c->Frame(stop, f);
    c->Into = {};
    // A stop kills the decoders, and what they answer then is no fault.
    if (!drawnNow && stop.stop_requested()) break;
    if (!drawnNow) {
      failed(f, drawnNow.error());
      break;
    }
    // Frames are sealed in turn, so a reader never meets a later one first.
    if (writing.valid()) {
      if (errs::Status st = writing.get(); !st) {
        failed(writtenF, st.error());
        break;
      }
    }
    auto slot = open();
    if (!slot) {
      failed(f, slot.error());
      break;
    }
    writtenF = f;
    if (c->IntoF == f) {
      writing = std::async(std::launch::async, [this, s = *slot, f, &ask, hdrFrames, &frame] {
        return fill(s, f, ask.gen, hdrFrames, frame);
      });
    } else {
      // The helper's packed frame goes in as it is.
      std::span<const float> held;  // the traded frame: in canvas or area
      const bool packed = c->PackedF == f && c->Packed.size() == frame.size();
      if (packed) {
        written.resize(frame.size());
        std::swap(c->Packed, written);
      } else if (drawnNow->data() == c->Canvas.data()) {
        canvas.resize(c->Canvas.size());
        std::swap(c->Canvas, canvas);
        held = canvas;
      } else {
        std::swap(c->GPUCanvas, area);
        held = *drawnNow;
      }
      writing = std::async(std::launch::async,
                           [this, s = *slot, f, &ask, hdrFrames, packed, held, &written, &frame] {
                             if (packed) return fill(s, f, ask.gen, hdrFrames, written);
                             // Packed on this thread alone: packing is bound by memory, and a
                             // part of it queued for the workers holds up the drawing's parts
                             // behind it.
                             text::CoreShare share(1);
                             Pack(held, frame);
                             return fill(s, f, ask.gen, hdrFrames, frame);
                           });
    }
    if (__builtin_add_overflow(f, v, &f)) break;
  }
  if (writing.valid())
    if (errs::Status st = writing.get(); !st) failed(writtenF, st.error());
  c->Close();
  buf.swap(frames[0]);
}

}  // namespace tulvo::viewer
