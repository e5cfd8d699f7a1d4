/*
 * Turns the words heard on a stretch into captions text and writes it beside a render. The words
 * are first moved so that the stretch begins at frame 0, then grouped into captions in whole
 * frames, and only the last step turns frames into clock times. The file is touched only after the
 * text is complete.
 */
#include "internal/server/jobs/captions_file.h"

#include <vector>

#include "internal/deliver/encoders.h"
#include "internal/engine/eval/captions.h"
#include "internal/engine/eval/said.h"
#include "internal/engine/eval/subtitles.h"
#include "internal/safefile/write.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::jobs {

namespace {

constexpr int64_t lineChars = 42;
constexpr int64_t captionLines = 2;

// Seconds to the nearest whole frame: 0.25 s is 6 frames at 24 fps.
int64_t framesOf(double seconds, double rate) { return textfmt::Round(seconds * rate); }

}  // namespace

errs::Result<std::string> CaptionsText(const engine::Timeline& t, const engine::Sources& sources,
                                       int64_t first, int64_t end, std::string_view kind) {
  std::vector<engine::SaidWord> words = engine::Said(t, sources, first, end);
  if (words.empty())
    return errs::Hinted(
        errs::Error(errs::Kind::invalid,
                    "nothing said is known on this stretch, so there are no captions to write"),
        "hear the sources first (media.transcribe) or read in subtitles (media.subtitles)");
  // The file's times count from the stretch's first frame.
  for (engine::SaidWord& w : words) {
    // A word at frame 264 of a stretch from 240 moves to 24, one second in at 24 fps.
    w.at -= first;
    w.end -= first;
  }
  // The render's own fallback for a timeline without a rate.
  const double rate = t.fps > 0 ? t.fps : 24;
  const auto caps = engine::Captions(words, lineChars, captionLines, framesOf(0.5, rate),
                                     framesOf(0.25, rate), framesOf(0.75, rate));
  // WebVTT needs its header and a point before the milliseconds; SRT has a comma there. Any kind
  // but "vtt" comes out as SRT.
  if (kind == "vtt") return "WEBVTT\n\n" + engine::subtitles(caps, rate, ".", true);
  return engine::subtitles(caps, rate, ",", false);
}

errs::Status WriteCaptions(const engine::Timeline& t, const engine::Sources& sources, int64_t first,
                           int64_t end, std::string_view kind, const std::string& path) {
  auto text = CaptionsText(t, sources, first, end, kind);
  // Returning here leaves an existing file alone when nothing is heard.
  if (!text) return text.error();
  return safefile::Write(path, *text, 0644);
}

std::string CaptionsPath(const std::string& output, std::string_view kind) {
  return deliver::SeqOut(output).folder + "." + std::string(kind);
}

}  // namespace tulvo::jobs
