/*
 * Composes RGBA pictures on a dark grey canvas and encodes the result as a JPEG. Contact sheets
 * share one routine, whose failure sheetOf turns into an empty string and writeSheet into an error
 * carrying the path. The overview lays out its own grid, with cells shaped after the first shot
 * that has a picture. A picture whose buffer is too short for its stated size is left out, and its
 * place stays grey.
 */
#include <algorithm>

#include "internal/reference/pictures.h"
#include "internal/safefile/write.h"
#include "internal/text/jpeg.h"

namespace tulvo::reference {

namespace {

constexpr uint8_t kGrey = 16;
constexpr int kSheetQuality = 82, kOverviewQuality = 80;
// The overview's cells: 200 wide, 4 apart, at most 8 across and 12 down.
constexpr int kThumbW = 200, kCellGap = 4, kColumns = 8, kRows = 12;

errs::Result<std::string> sheetJPEG(const std::vector<Rgba>& pictures, int gap) {
  if (pictures.empty()) return errs::Error(errs::Kind::invalid, "a contact sheet needs a picture");
  const int n = int(pictures.size()), w = pictures[0].W, h = pictures[0].H;
  if (w <= 0 || h <= 0) return errs::Error(errs::Kind::invalid, "the first picture is empty");
  gap = std::max(gap, 0);
  // Three pictures 32 wide with a gap of 8 give 3 * 32 + 2 * 8 = 112.
  const int W = n * w + (n - 1) * gap;
  Rgba sheet{W, h, std::vector<uint8_t>(size_t(W) * h * 4, kGrey)};
  for (int i = 0; i < n; ++i) {
    const Rgba& p = pictures[i];
    // A picture of another size gives what it has of the first's w × h.
    const int cw = std::min(w, p.W), ch = std::min(h, p.H);
    if (p.P.size() < size_t(std::max(p.W, 0)) * std::max(p.H, 0) * 4) continue;
    for (int y = 0; y < ch; ++y)
      std::copy_n(p.P.begin() + ptrdiff_t(size_t(y) * p.W * 4), size_t(cw) * 4,
                  sheet.P.begin() + ptrdiff_t((size_t(y) * W + size_t(i) * (w + gap)) * 4));
  }
  return text::RGBA8JPEG(sheet.P.data(), sheet.W, sheet.H, kSheetQuality);
}

}  // namespace

std::string sheetOf(const std::vector<Rgba>& pictures, int gap) {
  auto jpeg = sheetJPEG(pictures, gap);
  return jpeg ? std::move(*jpeg) : std::string();
}

errs::Status writeSheet(const std::string& path, const std::vector<Rgba>& pictures) {
  auto jpeg = sheetJPEG(pictures, 4);
  if (!jpeg) return errs::Error("write", path, jpeg.error());
  return safefile::Write(path, *jpeg, 0644);
}

std::string overview(const std::map<int64_t, std::vector<Rgba>>& pictures, int64_t shots) {
  if (shots <= 0) return "";
  // Keys are shot indexes in ascending order; the bounds pass over negative ones and those from
  // shots on.
  auto first = std::find_if(pictures.lower_bound(0), pictures.lower_bound(shots),
                            [](const auto& shot) { return !shot.second.empty(); });
  if (first == pictures.lower_bound(shots)) return "";
  const Rgba& sample = first->second.front();
  if (sample.W <= 0 || sample.H <= 0) return "";
  // A 320 × 180 sample gives cells 180 * 200 / 320 = 112 high. Pictures of other proportions are
  // stretched to fit.
  const int th = std::max(sample.H * kThumbW / sample.W, 2);
  const int columns = int(std::min<int64_t>(shots, kColumns));
  // Rounds up: 12 shots in 8 columns need (12 + 7) / 8 = 2 rows.
  const int rows = int(std::min<int64_t>((shots + columns - 1) / columns, kRows));
  const int W = columns * (kThumbW + kCellGap) - kCellGap, H = rows * (th + kCellGap) - kCellGap;
  std::vector<uint8_t> canvas(size_t(W) * H * 4, kGrey);
  const int64_t cells = std::min<int64_t>(int64_t(columns) * rows, shots);
  for (auto shot = first; shot != pictures.end() && shot->first < cells; ++shot) {
    if (shot->second.empty()) continue;
    const int k = int(shot->first);
    // The middle picture stands for the shot; of an even number, the later of the middle two.
    const Rgba& p = shot->second[shot->second.size() / 2];
    if (p.W <= 0 || p.H <= 0 || p.P.size() < size_t(p.W) * p.H * 4) continue;
    const int x0 = (kThumbW + kCellGap) * (k % columns), y0 = (th + kCellGap) * (k / columns);
    // Nearest-neighbour sampling. The source row is cut to a whole number before it is multiplied
    // by the width, or the offset would start partway along a row: row 57 of 112 reads 57 * 180 /
    // 112 = 91.
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < kThumbW; ++x)
        std::copy_n(&p.P[(size_t(y) * p.H / th * p.W + size_t(x) * p.W / kThumbW) * 4], 4,
                    &canvas[(size_t(y0 + y) * W + x0 + x) * 4]);
    // A white tick at each cell's top left marks where a shot begins.
    std::fill_n(&canvas[(size_t(y0) * W + x0) * 4], 6 * 4, uint8_t(255));
  }
  auto jpeg = text::RGBA8JPEG(canvas.data(), W, H, kOverviewQuality);
  return jpeg ? std::move(*jpeg) : std::string();
}

}  // namespace tulvo::reference
