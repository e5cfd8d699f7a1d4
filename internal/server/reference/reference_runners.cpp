/*
 * Answers one op by chaining the steps of an analysis: the first pass finds the joins and so the
 * shots, the sound gives a beat grid if it can be read, and the second pass looks for words and
 * feeds the contact sheets. Describe then turns it all into the structure that is saved and
 * returned. A failed first pass ends the op, while failed sound or a failed second pass only
 * leaves a note.
 */
#include "internal/server/reference/reference_runners.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "internal/jsonform/record.h"
#include "internal/jsonform/writer.h"
#include "internal/reference/aspect.h"
#include "internal/safefile/write.h"
#include "internal/server/audiofx/hearings.h"
#include "internal/server/reference/folder_name.h"
#include "internal/server/reference/shots.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::server_reference {

using nlohmann::json;
using server::OpCall;
using server::OpOut;

namespace {

// Both passes of one analysis run within this.
constexpr std::chrono::minutes kPassesLimit{20};
// The change threshold at sensitivity 1, a fraction of a full change.
constexpr double kLevel = 0.28;
constexpr int kSheetW = 320;
constexpr double kLongest = 4 * 3600;

constexpr const char* kNote =
    "Frames count from the reference's start at the timeline's rate. Look at a shot's contact "
    "sheet (sheet) to see it; follow the structure for pacing and layout with any footage (the "
    "motion-graphics skill's Match a structure)";

void progress(const OpCall& c, double step, const std::string& text) {
  if (c.Ctx.Progress) c.Ctx.Progress(step, 3, text);
}

// The height of a sample 320 pixels wide in the picture's shape, even.
int sheetHeight(const engine::Source& src) {
  // Without a size the shape is taken as 16:9. Halving before rounding and doubling after keeps
  // the height even: 1920 × 1080 gives 2 * 90 = 180. A very wide picture still gets 2 rows.
  const double ar = src.w < 1 || src.h < 1 ? 16.0 / 9 : double(src.w) / double(src.h);
  const int64_t sh = 2 * textfmt::Round(kSheetW / ar * 0.5);
  return sh < 3 ? 2 : int(sh);
}

}  // namespace

errs::Result<OpOut> runAnalyseReference(OpCall& c) {
  auto found = c.Source(true);
  if (!found) return found.error();
  const engine::Source& src = **found;
  if (src.still)
    return errs::Error(
        fmt::format("{} is a still: a reference is a piece with time in it", src.id));
  auto file = server::MediaFile(c.Srv, src.id, "plate");
  if (!file) return file.error();
  const double fps = c.Fps(&src);
  // The passes count frames at the film's own rate, while from, to and the answer count at fps; a
  // source without a rate uses fps for both.
  const double own = src.fps > 0 ? src.fps : fps;
  Range range{file->path, std::max<int64_t>(0, c.Int("from", 0)) / fps, 0};
  // The frame given as to is included, so the range ends one frame later: 48 to 95 at 24 fps reads
  // 2 s to 4 s. Without it the range stays open at 0.
  if (c.Num("to", -1) >= 0) range.to = double(c.Int("to", 0) + 1) / fps;

  Structure st;
  st.Name = FolderName(c.Str("name"), src.name, src.id);
  st.Src = src.id;
  const std::string folder = (std::filesystem::path(c.Srv.Dir()) / "Structures" / st.Name).string();
  // The folder must exist before the second pass, which writes sheets into it as it runs.
  if (auto made = safefile::MakeDirs(folder, 0755); !made) return made.error();

  const Clock::time_point deadline = Clock::now() + kPassesLimit;
  progress(c, 0, "Reading the picture frame by frame");
  const double ownLength = src.fps > 0 ? double(src.frames) / src.fps : 0;
  // A record's length only sizes the lists: one beyond a few hours is not believed.
  const double length =
      std::min(range.to > 0 ? range.to - range.from : ownLength - range.from, kLongest);
  // For a source without a rate and an open range the length is 0 or less; refPassOne then makes
  // room for two frames.
  auto pass = refPassOne(range, textfmt::Round(length * own), deadline);
  if (!pass) return pass.error();
  if (pass->frames.size() < 2)
    return errs::Error(fmt::format("{} gave too few frames to read", src.id));

  const double sensitivity = c.Num("sensitivity", 1);
  // A higher sensitivity lowers the threshold: 2 gives 0.14.
  const double level = sensitivity > 0 ? kLevel / sensitivity : kLevel;
  const std::vector<reference::refJoin> joins =
      reference::findJoins(pass->frames, pass->looks, own, level);
  const ShotBounds shots = ShotsOf(pass->frames, joins);

  Reading r{*pass, joins, shots};
  r.own = own;
  r.fps = fps;
  r.from = range.from;
  if (!src.audio.empty() || src.channels > 0) {
    progress(c, 1, "Listening for the beat");
    auto heard = audiofx::HearSource(c.Srv, src.id, range.from, range.to, fps);
    if (heard)
      r.hearing = std::move(*heard);
    else
      st.Notes.push_back("the sound could not be read: " + heard.error().message());
  } else {
    st.Notes.push_back("no sound: no beat grid");
  }

  progress(c, 2, "Looking for words and making contact sheets");
  const int sh = sheetHeight(src);
  ContactSheets sheets(shots, own, folder, kSheetW, sh);
  std::vector<reference::refMark> marks;
  // One mark is added for each sample, so marks[n] belongs to sample n.
  errs::Status second = refPassTwo(range, sh, deadline, [&](int64_t n, std::string_view rgb) {
    marks.push_back(reference::WordsIn(reinterpret_cast<const uint8_t*>(rgb.data()), kSheetW, sh));
    sheets.Take(n, rgb);
  });
  if (second) {
    // Finish comes before Sheets(), so that the shots still open are among the paths taken.
    sheets.Finish();
    r.words = WordSpans(marks, range.from, fps);
    r.sheets = sheets.Sheets();
  } else {
    sheets.Drop();
    st.Notes.push_back("words and contact sheets could not be read: " + second.error().message());
  }

  Describe(r, st);
  st.Made = textfmt::RFC3339(std::chrono::system_clock::now());
  st.Format.width = src.w;
  st.Format.height = src.h;
  st.Format.aspect = reference::AspectName(src.w, src.h);

  const std::string compact = jsonform::toJSON(st);
  const std::string path = (std::filesystem::path(folder) / "structure.json").string();
  if (auto wrote = safefile::Write(path, jsonform::layOut(compact), 0644); !wrote)
    return wrote.error();

  OpOut out;
  // The answer is parsed from the text that is saved, so the two hold the same values.
  out.Result = {{"structure", json::parse(compact)}, {"path", path}, {"folder", folder}};
  out.Note = kNote;
  if (second)
    if (std::string picture = sheets.Overview(); !picture.empty())
      out.Images.push_back(std::move(picture));
  return out;
}

std::map<std::string, server::OpRunner, std::less<>> ReferenceRunners() {
  return {{"analyse.reference", runAnalyseReference}};
}

}  // namespace tulvo::server_reference
