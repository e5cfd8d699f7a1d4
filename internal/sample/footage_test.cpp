/*
 * Runs Make with the real FFmpeg and inspects the results with ffprobe, so both tools must be
 * present. One test checks the order, format, length and box layout of a complete run; the other
 * requests a stop from inside the callback and checks what remains in the folder. The helpers read
 * a file's streams, its MP4 boxes and any work folders left behind.
 */
#include "internal/sample/footage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/osproc/run.h"
#include "internal/testdir/testdir.h"

namespace tulvo::sample {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json probe(const std::string& path) {
  auto ran = osproc::Output(
      std::stop_token(), osproc::ProbeTime, "ffprobe",
      {"-v", "error", "-show_format", "-show_streams", "-of", "json", "file:" + path});
  EXPECT_TRUE(ran.status) << path;
  // With exceptions turned off, bad output gives a discarded value here instead of throwing.
  return json::parse(ran.output, nullptr, false);
}

// The top-level boxes of an MP4 file, in order.
std::vector<std::string> boxes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> names;
  for (;;) {
    unsigned char head[8];
    if (!in.read(reinterpret_cast<char*>(head), 8)) break;
    // A box starts with a four-byte big-endian size and a four-letter type, and the size counts
    // those eight bytes: for a size of 32, the next box is 24 bytes further on.
    uint64_t size = (uint64_t(head[0]) << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
    names.emplace_back(reinterpret_cast<char*>(head + 4), 4);
    // A size of 1 means the real size follows the type as eight more bytes, so 16 bytes have been
    // read by the time of the skip.
    if (size == 1) {
      unsigned char big[8];
      if (!in.read(reinterpret_cast<char*>(big), 8)) break;
      size = 0;
      for (unsigned char b : big) size = size << 8 | b;
      in.seekg(size - 16, std::ios::cur);
    } else if (size >= 8) {
      in.seekg(size - 8, std::ios::cur);
    } else {
      // A size of 0 means the box runs to the end of the file, and 2 to 7 can't hold the header,
      // so the walk ends with this box's name already kept.
      break;
    }
  }
  return names;
}

std::vector<std::string> leftovers(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().starts_with(".sample-")) names.push_back(e.path());
  return names;
}

TEST(Footage, MakesTheMusicAndEightFilmsInOrderIntoTheFolder) {
  testdir::TempDir tmp;
  const std::string media = tmp / "Project/Media";
  std::vector<std::string> placed;
  // The check runs inside the callback because a look after Make returns couldn't show that the
  // file was there when it was handed on.
  auto st = Make(std::stop_token(), media, [&](const std::string& p) {
    EXPECT_TRUE(fs::is_regular_file(p)) << p << " is there when it is handed on";
    placed.push_back(p);
  });
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(placed, Files(media));
  ASSERT_EQ(placed.size(), 9u);
  EXPECT_EQ(fs::path(placed[0]).filename(), "Music.m4a");
  EXPECT_EQ(fs::path(placed[1]).filename(), "Far away.mp4");
  EXPECT_EQ(fs::path(placed[8]).filename(), "Inside.mp4");
  EXPECT_TRUE(leftovers(media).empty());

  json music = probe(placed[0]);
  ASSERT_EQ(music["streams"].size(), 1u);
  EXPECT_EQ(music["streams"][0]["codec_name"], "aac");
  EXPECT_EQ(music["streams"][0]["sample_rate"], "48000");
  EXPECT_NEAR(std::stod(music["format"]["duration"].get<std::string>()), 48, 0.1);
  // AAC treats the asked 160k as a target, hence the wide margin.
  EXPECT_NEAR(std::stod(music["streams"][0]["bit_rate"].get<std::string>()), 160000, 20000);

  for (size_t i = 1; i < placed.size(); ++i) {
    SCOPED_TRACE(placed[i]);
    json film = probe(placed[i]);
    ASSERT_EQ(film["streams"].size(), 1u);
    const json& v = film["streams"][0];
    EXPECT_EQ(v["codec_name"], "h264");
    EXPECT_EQ(v["width"], 1280);
    EXPECT_EQ(v["height"], 720);
    EXPECT_EQ(v["r_frame_rate"], "25/1");
    // ffprobe prints this count as a string; 125 is 5 seconds at 25 frames each.
    EXPECT_EQ(v["nb_frames"], "125");
    EXPECT_NEAR(std::stod(film["format"]["duration"].get<std::string>()), 5, 0.05);
    auto order = boxes(placed[i]);
    auto moov = std::find(order.begin(), order.end(), "moov");
    auto mdat = std::find(order.begin(), order.end(), "mdat");
    // A missing moov gives end(), which is never before mdat; the second condition catches a
    // missing mdat.
    EXPECT_TRUE(moov < mdat && mdat != order.end()) << "the index comes before the pictures";
  }
}

// A stop (the project closing) ends the making at once: what was placed
// stays, nothing else appears, and the work folder goes.
TEST(Footage, AStopLeavesWhatWasPlacedAndNoWorkFolder) {
  testdir::TempDir tmp;
  const std::string media = tmp / "Media";
  std::stop_source stop;
  std::vector<std::string> placed;
  auto st = Make(stop.get_token(), media, [&](const std::string& p) {
    placed.push_back(p);
    // The second file is the first film, so the request lands between two FFmpeg runs. Make
    // doesn't look at the token itself: it goes on to the next shot, whose FFmpeg call receives
    // the stopped token and fails.
    if (placed.size() == 2) stop.request_stop();
  });
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().kind(), errs::Kind::cancelled) << st.error().message();
  ASSERT_EQ(placed.size(), 2u);
  std::vector<fs::path> there;
  for (const auto& e : fs::directory_iterator(media)) there.push_back(e.path());
  std::sort(there.begin(), there.end());
  // Sorted by name, "Far away.mp4" comes before "Music.m4a", hence placed[1] first. Comparing the
  // whole listing also proves that the work folder is gone.
  EXPECT_EQ(there, (std::vector<fs::path>{placed[1], placed[0]}));
}

}  // namespace
}  // namespace tulvo::sample
