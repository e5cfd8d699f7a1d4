/*
 * Builds grids of small pictures and encodes them as one JPEG. ContactSheet gets its pictures from
 * a compositor under a deadline, SourceSheet from the host's frame reader through Tile; both first
 * pass their frame list through chosen, size the grid with LayOut, start from a Black sheet and
 * copy cells in with place. KeptSheet and HasKeptSheet draw nothing: they look for a sheet file in
 * the source's cache folder, at the path keptSheetPath gives.
 */
#include "internal/server/picture/readback/contact_sheet.h"

#include <stb_image.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/osproc/deadline.h"
#include "internal/osproc/run.h"
#include "internal/project/cache_dir.h"
#include "internal/safefile/read.h"
#include "internal/script/spread.h"
#include "internal/server/picture/comp.h"
#include "internal/text/jpeg.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::readback {

namespace {

constexpr int kGap = 4;
constexpr int kQuality = 85;
constexpr double kDrawnSide = 640;
constexpr int64_t kKeptMost = 12;

// The requested frames inside 0..end, ascending, once each.
std::vector<int64_t> chosen(std::vector<int64_t> frames, int64_t end) {
  std::erase_if(frames, [end](int64_t f) { return f < 0 || f >= end; });
  // unique drops only equal neighbours, so the sort has to come first: {200, 10, 5, 10} becomes
  // {5, 10, 200}.
  std::sort(frames.begin(), frames.end());
  frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
  return frames;
}

// The picture scaled to fill cell i of the sheet, over what was there.
errs::Status place(Picture& sheet, const SheetLayout& l, int64_t i, const uint8_t* rgba, int w,
                   int h) {
  std::vector<uint8_t> cell(size_t(l.cw) * l.ch * 4);
  // The picture is stretched to the cell with no regard to its own aspect; the linear setting
  // makes stb average the stored values as they are, and alpha is filtered like a colour.
  if (!stbir_resize_uint8_generic(rgba, w, h, w * 4, cell.data(), l.cw, l.ch, l.cw * 4, 4,
                                  STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                                  STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr))
    return errs::Error("the frame could not be scaled");
  // With 4 columns of 250, picture 5 starts at x 254 in the second row. The copy below has no
  // bounds check, so i must be under columns × rows of the layout the sheet was sized by.
  const int x = int(i % l.columns) * (l.cw + kGap), y = int(i / l.columns) * (l.ch + kGap);
  for (int row = 0; row < l.ch; ++row)
    std::memcpy(sheet.P.data() + (size_t(y + row) * sheet.W + x) * 4,
                cell.data() + size_t(row) * l.cw * 4, size_t(l.cw) * 4);
  return {};
}

errs::Result<std::string> encode(const Picture& sheet) {
  return text::RGBA8JPEG(sheet.P.data(), sheet.W, sheet.H, kQuality);
}

// A side of the drawing, 640 on the long side: even, more than 2.
int drawnSide(int64_t side, int64_t longer) {
  // Halving before rounding and doubling after keeps the side even: 1080 beside 1920 gives 2 × 180
  // = 360. A very thin side would round to 0 and is raised to 2.
  const int64_t n = 2 * textfmt::Round(double(side) * kDrawnSide / double(longer) / 2);
  return int(std::max<int64_t>(n, 2));
}

// An 8-bit opaque copy of a float canvas: v × 255 + 0.5 within 0..255,
// truncated.
void toBytes(const float* rgb, size_t pixels, std::vector<uint8_t>& out) {
  out.resize(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    for (int c = 0; c < 3; ++c) {
      const float v = rgb[i * 3 + c] * 255.0f + 0.5f;
      // Written as a negated test because a comparison with NaN is false; casting NaN or a value
      // far over 255 to uint8_t is undefined.
      out[i * 4 + c] = !(v > 0) ? 0 : v >= 255 ? 255 : uint8_t(v);  // NaN too
    }
    out[i * 4 + 3] = 255;
  }
}

}  // namespace

Picture Black(int w, int h) {
  Picture out{w, h, std::vector<uint8_t>(size_t(w) * h * 4, 0)};
  for (size_t i = 3; i < out.P.size(); i += 4) out.P[i] = 255;
  return out;
}

errs::Result<Picture> DecodeJPEG(const std::string& bytes) {
  int w = 0, h = 0, channels = 0;
  stbi_uc* px = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                      int(bytes.size()), &w, &h, &channels, 4);
  if (!px)
    return errs::Error(std::string("the picture could not be read: ") + stbi_failure_reason());
  Picture out{w, h, std::vector<uint8_t>(px, px + size_t(w) * h * 4)};
  stbi_image_free(px);
  return out;
}

// Five 1920 × 1080 pictures at width 1000 give 4 columns, 2 rows, cells of 250 × 141 and a sheet
// of 1012 × 286. Gaps are added on top of the width, and the division rounds down, so W can differ
// from the width asked for. w and h must be above 0.
SheetLayout LayOut(int64_t n, int64_t w, int64_t h, int64_t width) {
  SheetLayout l;
  l.columns = int(std::clamp<int64_t>(n, 1, w < h ? 6 : 4));
  l.rows = int((std::max<int64_t>(n, 1) + l.columns - 1) / l.columns);
  l.cw = int(std::clamp<int64_t>(width, 320, 1600) / l.columns);
  l.ch = int(std::max<int64_t>(textfmt::Round(double(l.cw) * double(h) / double(w)), 2));
  l.W = l.columns * l.cw + kGap * (l.columns - 1);
  l.H = l.rows * (l.ch + kGap) - kGap;
  return l;
}

errs::Result<Sheet> ContactSheet(const server::Server& s, std::shared_ptr<const engine::Timeline> t,
                                 std::vector<int64_t> frames, int64_t width,
                                 std::chrono::nanoseconds limit) {
  Sheet out;
  out.frames = chosen(std::move(frames), engine::Length(*t));
  if (out.frames.empty()) return errs::Error("no frames inside the timeline");
  auto e = s.Engine();
  if (!e) return errs::Error("no project is open");
  const int64_t tw = std::max<int64_t>(t->w, 1), th = std::max<int64_t>(t->h, 1);
  const SheetLayout l = LayOut(int64_t(out.frames.size()), tw, th, width);
  const int64_t longer = std::max(tw, th);
  const int dw = drawnSide(tw, longer), dh = drawnSide(th, longer);
  // fps and dir are read out here because t and e are moved into the compositor below.
  const double fps = t->fps;
  const std::string dir = e->Dir();
  auto comp = picture::NewComp(s, std::move(e), std::move(t),
                               {.W = dw, .H = dh, .FPS = fps, .Dir = dir, .Few = true});
  osproc::Deadline deadline(limit);
  Picture sheet = Black(l.W, l.H);
  std::vector<uint8_t> bytes;
  const int64_t n = int64_t(out.frames.size());
  for (int64_t i = 0; i < n; ++i) {
    // No frame is begun once time is up; the empty error only fills the result, as the next check
    // replaces it with the deadline message.
    auto canvas = deadline.passed() ? errs::Result<std::span<const float>>(errs::Error(""))
                                    : comp->Frame(deadline.token(), out.frames[size_t(i)]);
    // A failed draw after the limit counts as running out of time, as the passed deadline may be
    // what stopped it; a frame that did finish late is still placed.
    if (!canvas && deadline.passed())
      return errs::Error(errs::Kind::deadline,
                         fmt::format("the sheet took over {} and stopped at frame {} of {}: "
                                     "motion clips draw slowly the first time; ask again (what "
                                     "was drawn is kept) or for fewer frames",
                                     osproc::elapsedText(limit), i + 1, n));
    if (!canvas) return canvas.error();
    toBytes(canvas->data(), size_t(dw) * dh, bytes);
    if (auto st = place(sheet, l, i, bytes.data(), dw, dh); !st) return st.error();
  }
  comp->Close();
  auto jpeg = encode(sheet);
  if (!jpeg) return jpeg.error();
  out.jpeg = std::move(*jpeg);
  return out;
}

errs::Result<SourceSheetOf> SourceSheet(const server::Server& s, const engine::Source& src,
                                        std::vector<int64_t> frames, int64_t width) {
  frames = chosen(std::move(frames), src.frames);
  if (frames.empty()) return errs::Error("no frames inside the source");
  if (!s.host->Near.FrameJPEG) return errs::Error("a source's frames are not read here");
  SourceSheetOf out;
  std::vector<Picture> pictures;
  std::optional<errs::Error> last;
  for (int64_t f : frames) {
    // One unreadable frame doesn't fail the sheet; pictures and out.read grow together, so cell i
    // shows read[i].
    auto got = s.host->Near.FrameJPEG(s, {}, src.id, "", f, 640, std::nullopt);
    auto pic = got ? DecodeJPEG(got->jpeg) : errs::Result<Picture>(got.error());
    if (!pic) {
      out.missed.push_back(f);
      last = pic.error();
      continue;
    }
    pictures.push_back(std::move(*pic));
    out.read.push_back(f);
  }
  // frames was not empty, so having no pictures means each one failed and last is set.
  if (pictures.empty())
    return errs::Error(last->kind(), fmt::format("none of frames {} could be read: {}",
                                                 textfmt::NumberList(out.missed), last->message()));
  auto jpeg = Tile(src, pictures, width);
  if (!jpeg) return jpeg.error();
  out.jpeg = std::move(*jpeg);
  return out;
}

errs::Result<std::string> Tile(const engine::Source& src, const std::vector<Picture>& pictures,
                               int64_t width) {
  if (pictures.empty()) return errs::Error("no frames to lay out");
  // A source with no size is laid out as 16 × 9. The grid is sized by the pictures given, not the
  // frames asked for, so missed ones leave no holes.
  const SheetLayout l = LayOut(int64_t(pictures.size()), std::max<int64_t>(src.w, 16),
                               std::max<int64_t>(src.h, 9), width);
  Picture sheet = Black(l.W, l.H);
  for (size_t i = 0; i < pictures.size(); ++i)
    if (auto st = place(sheet, l, int64_t(i), pictures[i].P.data(), pictures[i].W, pictures[i].H);
        !st)
      return st.error();
  return encode(sheet);
}

std::vector<int64_t> KeptFrames(int64_t frames) {
  return script::Spread(0, frames - 1, kKeptMost, frames);
}

namespace {

// Where the import keeps a film's sheet; empty for a source that has none,
// or whose stored cache folder leads out of the project's cache.
std::filesystem::path keptSheetPath(const server::Server& s, const engine::Source& src) {
  const std::string rel = project::CacheDir(src);
  if (rel.empty() || src.media.empty() || src.still) return {};
  auto folder = project::InsideCache(s.Dir(), rel);
  if (!folder) return {};
  return std::filesystem::path(*folder) / "sheet.jpg";
}

}  // namespace

Kept KeptSheet(const server::Server& s, const engine::Source& src) {
  const std::filesystem::path file = keptSheetPath(s, src);
  if (file.empty()) return {};
  auto bytes = safefile::Read(file.string());
  if (!bytes || bytes->empty()) return {};
  // The sheet file carries no frame numbers, so they are worked out from src.frames again; they
  // match the picture only while the import chooses its frames by the same rule.
  return {std::move(*bytes), KeptFrames(src.frames), true};
}

bool HasKeptSheet(const server::Server& s, const engine::Source& src) {
  const std::filesystem::path file = keptSheetPath(s, src);
  std::error_code ec;
  // On failure file_size returns the largest value, which passes the test against 0, so ec has to
  // be looked at after it.
  return !file.empty() && std::filesystem::is_regular_file(file, ec) &&
         std::filesystem::file_size(file, ec) > 0 && !ec;
}

}  // namespace tulvo::readback
