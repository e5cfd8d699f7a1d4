// One frame exchange: the layers' data written into the shared file as
// blobs at 256-byte steps, the frame request, and the result read back.
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "internal/gpu/answer.h"
#include "internal/gpu/engine.h"
#include "internal/jsonform/record.h"
#include "internal/plughost/answer.h"
#include "internal/text/parallel.h"

namespace tulvo::gpu {

namespace {

constexpr std::uint64_t blobStep = 256;

// Copies a frame's tens of megabytes on the compositor's worker threads:
// one thread's copy of them takes several milliseconds. Blocks of 16 KiB
// spread even a 2 MB picture over the threads, as a part holds 16 blocks at least.
void copyApart(std::span<std::byte> to, std::span<const std::byte> from) {
  // The length comes from the source alone, so the target must be at least as long.
  constexpr std::size_t block = 16 << 10;
  // Rounded up so that a short last block is copied too: 40000 bytes make 3 blocks, the last of
  // 7232 bytes. No bytes make no blocks.
  const int blocks = static_cast<int>((from.size() + block - 1) / block);
  text::Parallel(blocks, [&](int lo, int hi) {
    // Only the part with the last block is cut short by min. The parts never overlap, so the
    // threads need no lock among themselves.
    const std::size_t a = std::size_t(lo) * block,
                      b = std::min(std::size_t(hi) * block, from.size());
    std::memcpy(to.data() + a, from.data() + a, b - a);
  });
}

// Forgets the kept blobs that [from, from + n) overwrites.
void overwritten(std::vector<KeptBlob>& kept, std::uint64_t from, std::uint64_t n) {
  // Both ranges exclude their end, so blobs that merely touch are kept: one at 0 of 256 bytes
  // survives a write at 256.
  std::erase_if(kept, [&](const KeptBlob& k) { return k.place < from + n && from < k.place + k.size; });
}

// Writes the blobs of one request one after another into the shared file,
// past the areas held, growing it as they need.
class Blobs {
 public:
  // Made anew for each request while kept lives on in the engine. Places start from 0 every time,
  // so an unchanged run of layers lands where it lay before, and that is what lets a marked
  // picture be found again. The ranges behind held must outlive this object.
  Blobs(plughost::SharedMap& map, std::vector<KeptBlob>& kept, std::span<const Range> held)
      : map_(map), kept_(kept), held_(held) {}

  // Writes bytes at the next free place and returns that place; marked
  // bytes (mark not 0) that the place holds already are not written again.
  errs::Result<std::uint64_t> put(std::span<const std::byte> bytes, std::uint64_t mark = 0) {
    // A blob that would touch an area in use moves past it: with an area at 256 to 304, a second
    // 64-byte picture goes to 512 instead of 256.
    const std::uint64_t place = FreePlace(held_, at_, bytes.size(), blobStep);
    // Reserve comes before Bytes is asked for, since growing the file can map it anew.
    if (errs::Status room = map_.Reserve(place + bytes.size()); !room) return room.error();
    const KeptBlob blob{.mark = mark, .place = place, .size = bytes.size()};
    // The mark alone is not enough: the helper reads at the place named in this request, so the
    // same bytes at another place must be written again.
    const bool held = mark != 0 && std::ranges::any_of(kept_, [&](const KeptBlob& k) {
                        return k.mark == mark && k.place == place && k.size == blob.size;
                      });
    if (!held) {
      copyApart(map_.Bytes().subspan(place, bytes.size()), bytes);
      // The old entries go before the new one is added; the other way round the new blob would
      // overlap itself and be forgotten at once.
      overwritten(kept_, place, bytes.size());
      if (mark != 0) kept_.push_back(blob);
    }
    // Rounds up to the next step: 1000 bytes move the position on by 1024, and 1024 bytes by 1024
    // as well. Empty bytes don't move it.
    at_ = place + (bytes.size() + blobStep - 1) / blobStep * blobStep;
    return place;
  }
  errs::Result<std::uint64_t> put(std::span<const float> floats) {
    return put(std::as_bytes(floats));
  }

  // The end of the last blob: where the result goes.
  std::uint64_t end() const { return at_; }

 private:
  plughost::SharedMap& map_;
  std::vector<KeptBlob>& kept_;
  std::span<const Range> held_;
  std::uint64_t at_ = 0;
};

wireXf wireOf(const Xform& x) {
  return wireXf{.w = x.W, .h = x.H, .cx = x.CX, .cy = x.CY, .rot = x.Rot, .inv = x.Inv};
}

errs::Result<wireGrade> gradeOf(const Grade& g, Blobs& blobs) {
  wireGrade out{.mix = g.Mix};
  // Flattens the 3 × 4 matrix row by row, so M[0][3] becomes m[3] and M[1][0] becomes m[4].
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) out.m[r * 4 + c] = g.M[r][c];
  if (g.Wheels) out.wheels = Wheels{.gain = g.Gain, .lift = g.Lift, .gamma = g.Gamma};
  // The curve is written before the LUT, and either one that is empty takes no place and leaves
  // its field unset.
  if (!g.Curve.empty()) {
    auto place = blobs.put(g.Curve);
    if (!place) return place.error();
    out.curve = *place;
  }
  if (!g.LUT.empty()) {
    auto place = blobs.put(g.LUT);
    if (!place) return place.error();
    out.lut = Lut{.off = *place, .n = g.LUTN};
  }
  return out;
}

// Picks the picture's form by precedence: Under, then YUV, then RGBA8, then floats. An under
// picture writes no blob and keeps offset 0.
errs::Result<wirePic> picOf(const Layer& l, Blobs& blobs) {
  wirePic pic{.w = l.PW, .h = l.PH};
  if (l.Under) {
    pic.fmt = "under";
    return pic;
  }
  errs::Result<std::uint64_t> place = std::uint64_t{0};
  if (l.YUV) {
    // Raw may be longer than the layout says, and only the layout's bytes are sent: of 62 bytes
    // for a 4 × 2 yuv420p frame, the first 12.
    const std::uint64_t size = l.YUV->Form.size;
    if (l.YUV->Raw.size() < size)
      return errs::Error(errs::Kind::invalid,
                         fmt::format("the raw frame holds {} bytes, fewer than its layout's {}",
                                     l.YUV->Raw.size(), size));
    place = blobs.put(std::as_bytes(std::span(l.YUV->Raw).first(size)));
    pic.fmt = "yuv";
    pic.yuv = l.YUV->Form;
  } else if (!l.RGBA8.empty()) {
    // The width is widened first so that the product is taken in 64 bits. A 2 × 3 picture needs
    // exactly 24 bytes.
    if (l.RGBA8.size() != std::uint64_t{l.PW} * l.PH * 4)
      return errs::Error(
          errs::Kind::invalid,
          fmt::format("a {}×{} picture of {} bytes is not 8-bit RGBA", l.PW, l.PH, l.RGBA8.size()));
    // Only this form passes its mark on; the others are written at every request.
    place = blobs.put(std::as_bytes(l.RGBA8), l.Mark);
    pic.fmt = "rgba8";
  } else {
    place = blobs.put(l.Pic.empty() ? l.Floats : std::span<const float>(l.Pic));
    pic.fmt = "f32";
  }
  if (!place) return place.error();
  pic.off = *place;
  return pic;
}

// One layer and its blobs, in the order the shared file's layout fixes.
errs::Result<wireLayer> layerOf(const Layer& l, Blobs& blobs) {
  auto pic = picOf(l, blobs);
  if (!pic) return pic.error();
  wireLayer out{.pic = std::move(*pic),
                .rect = l.Rect,
                .crop = l.Crop,
                .round = l.Round,
                .tile = l.Tile,
                .fx = l.FX,
                .mode = l.Mode,
                .af = l.Alpha,
                .echo = l.Echo,
                .trail = l.Trail,
                .under = l.Under};
  for (const Xform& x : l.Xs) out.xs.push_back(wireOf(x));
  if (l.Grade) {
    auto grade = gradeOf(*l.Grade, blobs);
    if (!grade) return grade.error();
    out.grade = std::move(*grade);
  }
  if (l.Mask) {
    auto place = blobs.put(*l.Mask);
    if (!place) return place.error();
    out.mask = *place;
  }
  if (l.Fill) out.fill = Fill{.xs = wireOf(l.Fill->Xs), .boxes = l.Fill->Boxes};
  for (const Node& n : l.Nodes) {
    wireNode node{.key = n.Key, .invert = n.Invert, .mode = n.Mode, .mix = n.Mix};
    if (n.Grade) {
      // A grade shared with the layer or another node is written again at a place of its own.
      auto grade = gradeOf(*n.Grade, blobs);
      if (!grade) return grade.error();
      node.grade = std::move(*grade);
    }
    if (n.Plane) {
      auto place = blobs.put(*n.Plane);
      if (!place) return place.error();
      node.plane = *place;
    }
    out.nodes.push_back(std::move(node));
  }
  if (l.Matte) {
    wireMatte matte{.luma = l.Matte->Luma, .inv = l.Matte->Inv, .alpha = l.Matte->Alpha};
    if (l.Matte->Layer) {
      // The matte's source goes through the same Blobs, so its data follows this layer's, and it
      // may carry a matte itself.
      auto source = layerOf(*l.Matte->Layer, blobs);
      if (!source) return source.error();
      matte.layer = std::move(*source);
    }
    out.matte = std::move(matte);
  }
  return out;
}

errs::Status tooSmall(std::string_view what, std::size_t got, std::uint64_t want) {
  return errs::Error(
      errs::Kind::invalid,
      fmt::format("the {} holds {} values, fewer than the frame's {}", what, got, want));
}

}  // namespace

errs::Status Engine::exchange(wire& request, const std::vector<Layer>& layers,
                              std::uint64_t result, ResultArea* into) {
  // Stands before the first use of the mapping, because a dead helper's shared file is deleted.
  if (dead_) return errs::Error(errs::Kind::refused, "the GPU helper stopped");
  // Includes the area of `into` itself, so the blobs the helper reads never lie where it writes
  // the result.
  const std::vector<Range> held = areas_->Held();
  Blobs blobs(*map_, kept_, held);
  // A layer that can't be written returns before anything is asked, so the helper stays live.
  for (const Layer& l : layers) {
    auto layer = layerOf(l, blobs);
    if (!layer) return layer.error();
    request.layers.push_back(std::move(*layer));
  }
  // An area of another size, or another engine's, is given up for a new one.
  if (into && (into->areas_ != areas_ || into->range_.second - into->range_.first != result))
    into->release();
  // An area of the right size is used again at its old place, which may lie before some of the
  // blobs.
  if (into && into->areas_) {
    request.out = into->range_.first;
  } else {
    std::vector<Range> others = held;
    if (into) std::erase(others, into->range_);
    // The search starts after the last blob: two blobs of 1000 bytes put the result at 2048.
    request.out = FreePlace(others, blobs.end(), result, blobStep);
  }
  if (errs::Status room = map_->Reserve(request.out + result); !room) return room;
  // The range is claimed only once the file has room for it, so a failed Reserve leaves nothing
  // held.
  if (into && !into->areas_) {
    into->range_ = {request.out, request.out + result};
    areas_->Hold(into->range_);
    into->areas_ = areas_;
  }
  // The helper writes the result there, whether or not the frame is drawn.
  overwritten(kept_, request.out, result);
  nlohmann::json answer;
  errs::Status asked = ask(jsonform::toJSON(request), answer);
  // A broken exchange and an unreadable answer both end up as an error here, and either one ends
  // the helper.
  errs::Result<plughost::Said> said =
      asked ? plughost::ReadSaid(answer, kWho) : errs::Result<plughost::Said>(asked.error());
  if (!said) {
    died(said.error());
    return said.error();
  }
  // A refusal is a proper answer: the frame fails but the helper goes on serving.
  if (!said->ok) return errs::Error(errs::Kind::refused, said->error);
  return {};
}

// A pack name wins over a canvas, which is then left untouched. Whoever passes alpha for a canvas
// must set cover too, as only then does the result hold a coverage plane. Buffer sizes are checked
// before the lock, so a short one never reaches the helper.
errs::Status Engine::frame(std::uint32_t w, std::uint32_t h, const std::vector<Layer>& layers,
                           std::optional<std::span<float>> canvas,
                           std::optional<std::span<float>> alpha, std::string_view pack,
                           std::span<std::byte> packed, bool cover) {
  const bool warm = !canvas && pack.empty();
  const std::uint64_t pixels = std::uint64_t{w} * h;
  std::uint64_t perPixel = 0;
  if (!pack.empty()) {
    auto it = Packs.find(pack);
    if (it == Packs.end())
      return errs::Error(errs::Kind::invalid, fmt::format("no packed form {}", pack));
    perPixel = it->second;
    if (packed.size() < pixels * perPixel)
      return tooSmall("packed buffer", packed.size(), pixels * perPixel);
  } else if (canvas) {
    if (canvas->size() < pixels * 3) return tooSmall("canvas", canvas->size(), pixels * 3);
    if (alpha && alpha->size() < pixels) return tooSmall("coverage plane", alpha->size(), pixels);
  }

  // Held until the result is copied out, since the next request may write over its place.
  std::lock_guard lock(mu_);
  wire request{
      .shm = shm_->Path(), .w = w, .h = h, .cover = cover, .pack = std::string(pack), .warm = warm};
  std::uint64_t result = 0;
  // A canvas takes 12 bytes a pixel, three floats, and 16 with coverage: 3 × 2 pixels with cover
  // make 96 bytes. A warm-up takes none. Of a packed result only pixels * perPixel bytes are
  // copied out.
  if (!pack.empty())
    result = pixels * perPixel + 8;
  else if (!warm)
    result = pixels * (cover ? 16 : 12);
  if (errs::Status drawn = exchange(request, layers, result, nullptr); !drawn || warm)
    return drawn;

  // Asked for after the exchange, which may have mapped the file anew.
  const std::span<const std::byte> out = map_->Bytes().subspan(request.out);
  if (!pack.empty()) {
    copyApart(packed.first(pixels * perPixel), out.first(pixels * perPixel));
    return {};
  }
  // A canvas longer than the frame keeps its tail. The coverage plane starts right behind the
  // canvas, at 12 bytes a pixel.
  copyApart(std::as_writable_bytes(canvas->first(pixels * 3)), out.first(pixels * 12));
  if (alpha)
    copyApart(std::as_writable_bytes(alpha->first(pixels)), out.subspan(pixels * 12, pixels * 4));
  return {};
}

errs::Status Engine::frame(std::uint32_t w, std::uint32_t h, const std::vector<Layer>& layers,
                           ResultArea& into, std::optional<std::span<float>> alpha) {
  const std::uint64_t pixels = std::uint64_t{w} * h;
  // An area of no bytes would share its place with the next one.
  if (pixels == 0)
    return errs::Error(errs::Kind::invalid, fmt::format("a {}×{} frame has no pixels", w, h));
  if (alpha && alpha->size() < pixels) return tooSmall("coverage plane", alpha->size(), pixels);
  // Empties the canvas before the attempt, so a failed exchange leaves no old picture to read. The
  // argument checks above return earlier and leave the area as it was.
  into.floats_ = 0;
  std::lock_guard lock(mu_);
  wire request{.shm = shm_->Path(), .w = w, .h = h, .cover = alpha.has_value()};
  // Asking for alpha changes the size, 48 to 64 bytes for a 2 × 2 frame, and so makes the area
  // move to a new range.
  if (errs::Status drawn = exchange(request, layers, pixels * (alpha ? 16 : 12), &into); !drawn)
    return drawn;
  // Taken after the exchange, so it is the mapping that holds this result; the area goes on
  // reading through it when the file is later mapped anew.
  into.base_ = map_->Held();
  into.floats_ = pixels * 3;
  if (alpha)
    copyApart(std::as_writable_bytes(alpha->first(pixels)),
              map_->Bytes().subspan(request.out + pixels * 12, pixels * 4));
  return {};
}

}  // namespace tulvo::gpu
