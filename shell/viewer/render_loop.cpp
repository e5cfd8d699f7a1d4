// The render thread of one viewer: waits for a change, picks the slot,
// draws it fitted into the target, presents and writes the shown frame
// back, which paces the backend's playback.
#include <chrono>
#include <cmath>
#include <optional>

#include "internal/server/picture/viewer/frame_layout.h"
#include "shell/viewer/slot_choice.h"
#include "shell/viewer/viewer_draw.h"
#include "shell/viewer/viewers.h"

namespace tulvo::shell {
namespace {

// Page pixels times the scale, halves away from zero, at least 1.
uint32_t side(double v, double scale) {
  const double r = std::round(v * scale);
  // Written as a negation so that NaN gives 1 as well; a width of 0 also ends here.
  if (!(r >= 1)) return 1;
  // Converting a double beyond the type's range is undefined, hence the clamp.
  return r > 4294967295.0 ? UINT32_MAX : uint32_t(r);
}

// Identifies a presented picture. The sequence number and size are part of it, so a rewritten slot
// or a resized target is drawn again.
struct Shown {
  uint32_t gen = 0, seq = 0, w = 0, h = 0;
  int32_t frame = 0;
  bool operator==(const Shown&) const = default;
};

}  // namespace

void viewer_render_loop(std::shared_ptr<Viewer> v, std::shared_ptr<ViewerTarget> target) {
  // Takes the viewer's lock, so it must not be called while that is held.
  auto fail = [&](std::string text) {
    std::lock_guard l(v->mu);
    v->state.error = std::move(text);
  };
  auto gpu = viewer_gpu();
  if (!gpu) return fail(gpu.error().message());
  const auto offered = target->Formats();
  auto format = ChooseFormat(offered);
  if (!format) return fail("no surface form");
  auto made = ViewerDraw::Make(*gpu, *format);
  if (!made) return fail(made.error().message());
  ViewerDraw& draw = **made;

  uint64_t seen = UINT64_MAX;
  std::optional<Shown> last;
  uint32_t cw = 0, ch = 0;  // the configured size
  std::vector<uint8_t> heads;
  while (true) {
    uint32_t sw, sh, W, H, N, G;
    int32_t T, D;
    std::shared_ptr<ViewFile> file;
    {
      std::unique_lock l(v->mu);
      ViewerState& s = v->state;
      // With the asked frame on screen, sleeps until something changes. Otherwise looks again
      // every 3 ms, because a slot filled in the file does not wake this thread.
      if (last && last->gen == s.ask && s.changes == seen && last->frame == s.frame)
        v->wakeup.wait(l, [&] { return s.changes != seen || s.closed; });
      else if (s.changes == seen)
        v->wakeup.wait_for(l, std::chrono::milliseconds(3),
                           [&] { return s.changes != seen || s.closed; });
      if (s.closed) return;
      // Taken under the same lock as the fields below, so a change made while drawing is noticed
      // on the next pass.
      seen = s.changes;
      sw = side(s.w, s.scale), sh = side(s.h, s.scale);
      file = s.file;
      W = s.width, H = s.height, N = s.slots, G = s.ask, T = s.frame, D = s.dir;
    }
    if (!file || sw > uint32_t(viewer::kLargest) || sh > uint32_t(viewer::kLargest)) continue;
    if (sw != cw || sh != ch) {
      if (auto st = draw.Configure(sw, sh); !st) {
        fail("surface: " + st.error().message());
        continue;
      }
      cw = sw, ch = sh;
    }
    if (N == 0 || !file->LongEnough()) continue;
    heads.resize(size_t(N) * viewer::kSlotHeader);
    if (!file->ReadAt(viewer::kSlotsAt, heads)) continue;
    const auto slots = ParseSlots(heads);
    auto chosen = ChooseSlot(slots, G, T, D);
    if (!chosen) continue;
    const SlotHead& slot = slots[size_t(*chosen)];
    const Shown now{G, slot.seq, cw, ch, slot.frame};
    if (last && *last == now) continue;
    // Widened first, so the product is computed in 64 bits.
    const uint64_t n = uint64_t(W) * H * viewer::kBytesPerPixel;
    auto room = draw.FrameRoom(n);
    if (!room) {
      fail("surface: " + room.error().message());
      continue;
    }
    uint8_t seq[4];
    // The sequence number is read again after the pixels: if it moved, the slot was rewritten
    // during the copy and the frame is dropped.
    if (!file->ReadAt(PixelBase(N) + n * uint64_t(*chosen), *room) ||
        !file->ReadAt(viewer::SeqAt(*chosen), seq) || LittleU32(seq) != slot.seq)
      continue;
    auto pixels = draw.Draw(W, H, slot.flag == 1);
    if (!pixels) {
      fail("surface: " + pixels.error().message());
      // No side is ever 0, so this forces a new Configure on the next pass.
      cw = ch = 0;
      continue;
    }
    if (auto st = target->Present(*pixels, cw, ch); !st) {
      fail("surface: " + st.error().message());
      cw = ch = 0;
      continue;
    }
    {
      std::lock_guard l(v->mu);
      ++v->state.presented;
    }
    uint8_t gen[4];
    // If the file has moved to another generation, the frame stays shown but is not reported. The
    // number goes out low byte first: 5 is written as 5, 0, 0, 0.
    if (file->ReadAt(viewer::kGenAt, gen) && LittleU32(gen) == G) {
      const uint32_t f = uint32_t(slot.frame);
      const uint8_t out[4] = {uint8_t(f), uint8_t(f >> 8), uint8_t(f >> 16), uint8_t(f >> 24)};
      (void)file->WriteAt(viewer::kShownAt, out);
    }
    // Set after a successful present, so a failed attempt is tried again.
    last = now;
  }
}

}  // namespace tulvo::shell
