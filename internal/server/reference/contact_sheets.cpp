/*
 * Turns the samples of a pass into one sheet a shot, with a middle picture kept for the overview.
 * The constructor works out which samples each shot wants, Take copies a wanted one and closes the
 * shots whose last sample has come, and Finish or Drop ends the run. next_ only moves forward, so
 * no shot is closed twice.
 */
#include "internal/server/reference/contact_sheets.h"

#include <filesystem>

#include <fmt/format.h>

#include "internal/textfmt/textfmt.h"

namespace tulvo::server_reference {

namespace {

constexpr double kSamplesASecond = 6;
// The overview shows 8 columns of 12 rows of shots.
constexpr int64_t kOverviewShots = 96;

}  // namespace

ContactSheets::ContactSheets(const ShotBounds& shots, double own, std::string folder, int w, int h)
    : last_(shots.starts.size()),
      pictures_(shots.starts.size()),
      folder_(std::move(folder)),
      w_(w),
      h_(h) {
  for (size_t k = 0; k < shots.starts.size(); ++k) {
    const double a = double(shots.starts[k]), b = double(shots.end(k));
    for (double t : {0.15, 0.5, 0.85}) {
      // A shot of frames 0 to 72 at 24 a second wants samples 3, 9 and 15. In a very short shot
      // they round to the same number, and the picture is then kept once for each.
      const int64_t sample = textfmt::Round(((b - a) * t + a) / own * kSamplesASecond);
      wanted_[sample].push_back(k);
      last_[k] = sample;
    }
  }
}

void ContactSheets::Take(int64_t sample, std::string_view rgb) {
  if (auto it = wanted_.find(sample); it != wanted_.end()) {
    reference::Rgba pic{w_, h_, std::vector<uint8_t>(size_t(w_) * size_t(h_) * 4, 255)};
    for (size_t p = 0; p < size_t(w_) * size_t(h_); ++p)
      for (size_t ch = 0; ch < 3; ++ch) pic.P[4 * p + ch] = uint8_t(rgb[3 * p + ch]);
    for (size_t k : it->second) pictures_[k].push_back(pic);
  }
  // Shots want samples in order, so they close in order.
  while (next_ < last_.size() && last_[next_] <= sample) close(next_++);
}

void ContactSheets::Finish() {
  while (next_ < last_.size()) close(next_++);
}

void ContactSheets::Drop() {
  for (const auto& [k, path] : sheets_) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
  sheets_.clear();
  middles_.clear();
  pictures_.assign(pictures_.size(), {});
  // With no shot left open, a later Take or Finish writes nothing.
  next_ = last_.size();
}

void ContactSheets::close(size_t k) {
  std::vector<reference::Rgba>& pics = pictures_[k];
  if (pics.empty()) return;
  const std::string path =
      (std::filesystem::path(folder_) / fmt::format("shot-{:03d}.jpg", k + 1)).string();
  if (reference::writeSheet(path, pics)) sheets_[int64_t(k)] = path;
  // The middle picture is moved out, so this must follow writeSheet.
  if (int64_t(k) < kOverviewShots) middles_[int64_t(k)] = {std::move(pics[pics.size() / 2])};
  pics = {};
}

std::string ContactSheets::Overview() const {
  return reference::overview(middles_, int64_t(last_.size()));
}

}  // namespace tulvo::server_reference
