/*
 * Builds the name tables, patterns and proposal states that are made at run time, and works out
 * frame sizes from aspect names. Each table is a static local, set up once on its first call and
 * then handed out by const reference. The font test is the exception, as SetFontFound replaces it.
 * FrameOf relies on AspectRatio to reject unlisted aspects, and IsLive on the state machine.
 */
#include "internal/engine/model/vocab.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <utility>

#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {

std::string DocList(std::span<const KindDoc> list) {
  std::string out;
  for (const KindDoc& e : list) {
    if (!out.empty()) out += "; ";
    out.append(e.Kind).append(" (").append(e.Doc).append(")");
  }
  return out;
}

const std::set<std::string, std::less<>>& AudioFXKinds() {
  static const std::set<std::string, std::less<>> kinds{
      "eq",    "highpass", "lowpass", "compressor", "limiter", "gate",
      "deess", "reverb",   "delay",   "pitch",      "denoise", "normalize"};
  return kinds;
}

const Table<FilterLimit>& filterLimits() {
  // A lookup that finds no entry means the filter has no limits, so only restricted filters are
  // listed.
  static const Table<FilterLimit> limits{
      {"curves", {{"psfile", "plot"}, 1}},
      {"selectivecolor", {{"psfile"}, 1}},
  };
  return limits;
}

namespace {

FontTest& fontTest() {
  // Accepts every font until it is replaced.
  static FontTest test = [](std::string_view) { return true; };
  return test;
}

}  // namespace

bool FontFound(std::string_view font) { return fontTest()(font); }

// The swap takes no lock, so it must be over before other threads call FontFound. An empty
// function would make FontFound throw.
void SetFontFound(FontTest test) { fontTest() = std::move(test); }

const RE2& idRe() {
  // The anchors make the whole string count even in a partial match.
  static const RE2 re("^[A-Za-z0-9_-]{1,64}$");
  return re;
}

const RE2& maskKeyRe() {
  static const RE2 re(R"(^mask\d+\.(x|y|s|rot|feather|opacity)$)");
  return re;
}

const RE2& motionName() {
  // The first character must be a letter or digit, so a name can't start with a dot or a space; 80
  // characters at most.
  static const RE2 re("^[A-Za-z0-9][A-Za-z0-9 _.-]{0,79}$");
  return re;
}

const lifecycle::Machine& ProposalStates() {
  using lifecycle::At;
  using lifecycle::On;
  // The last list of each state holds the states it may move to. A stale proposal has to open
  // again before it can be kept, and nothing leads out of discarded.
  static const lifecycle::Machine m = lifecycle::Machine::New(
      "proposal",
      "An agent's (or a script's) edits laid over a timeline, waiting to be kept "
      "(project.keep, /api/proposals)",
      "status",
      {
          On("open",
             "Laid over its timeline as it is now, and laid again after every change to it; the "
             "artist's edits made on it go under it or on top of it (batches says whose)",
             {"stale", "kept", "discarded"}),
          On("stale",
             "The timeline changed so that its edits no longer apply (error says so, hint says "
             "why, misfits names each batch that doesn't fit); it opens again if they do, or "
             "with the rest once refit drops those",
             {"open", "discarded"}),
          At("kept", "Applied to its timeline as one step in its history (kept_revision)",
             {"open", "undone"}),
          At("undone", "Kept, then that step was undone; a redo keeps it again", {"kept"}),
          At("discarded", "Thrown away", {}),
      });
  return m;
}

namespace {
// Declared at start so that describe lists it before anyone asks.
[[maybe_unused]] const lifecycle::Machine& declared = ProposalStates();
}  // namespace

bool IsLive(std::string_view status) { return ProposalStates().Active(status); }

// These words are spelled out here and not asked of the machine, so a renamed state must be
// changed here too.
bool IsKept(std::string_view status) { return status == "kept" || status == "undone"; }

double AspectRatio(std::string_view aspect) {
  // Only listed words get past this, so find below does meet a colon and h isn't zero.
  if (std::find(Aspects.begin(), Aspects.end(), aspect) == Aspects.end()) return 0;
  const std::size_t colon = aspect.find(':');
  // Every listed aspect is two positive numbers around a colon.
  double w = 0, h = 0;
  // from_chars ignores the locale, so the point in 2.39 reads the same everywhere, and it needs no
  // zero byte after the view.
  std::from_chars(aspect.data(), aspect.data() + colon, w);
  std::from_chars(aspect.data() + colon + 1, aspect.data() + aspect.size(), h);
  return w / h;
}

errs::Result<FrameSize> FrameOf(std::string_view aspect, std::string_view size) {
  const double r = AspectRatio(aspect);
  if (r == 0)
    return errs::Error(fmt::format("no aspect {}: it is one of {}", textfmt::Quote(aspect),
                                   fmt::join(Aspects, ", ")));
  // Any size word other than "4k" gives 1080.
  const int64_t s = size == "4k" ? 2160 : 1080;
  // Past 16:9 (with a little slack so 16:9 itself stays on the next rule)
  // the width stays at 16:9's and the height follows.
  if (r > 16.0 / 9.0 + 0.000001) {
    // Multiplied before dividing, so the whole numbers stay exact: 1080 gives 1920 and 2160 gives
    // 3840. The height is a multiple of four: 2:1 at 4k is 3840 by 1920.
    const int64_t w = s * 16 / 9;
    return FrameSize{w, 4 * textfmt::Round(static_cast<double>(w) / r / 4)};
  }
  // Halving, rounding and doubling keeps the side even: 4:3 gives 1440 by 1080, and 4:5 below
  // gives 1080 by 1350.
  if (r >= 1) return FrameSize{2 * textfmt::Round(r * static_cast<double>(s) / 2), s};
  return FrameSize{s, 2 * textfmt::Round(static_cast<double>(s) / r / 2)};
}

}  // namespace tulvo::engine
