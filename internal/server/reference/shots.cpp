/*
 * Turns per-frame measurements, joins and sound into a film's shots, cuts and pacing. ShotsOf
 * fixes where shots begin, WordSpans turns sampled marks into spans, and Describe takes both
 * through a Reading to fill a Structure. Two clocks are at work: frames at the film's own rate
 * index the measurements from the range's start, while beats and words are compared at fps from
 * the source's start. Describe takes off the range's start only as results are stored.
 */
#include "internal/server/reference/shots.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "internal/textfmt/textfmt.h"

namespace tulvo::server_reference {

namespace {

constexpr double kSamplesASecond = 6;

double r3(double v) { return std::round(v * 1000) / 1000; }

// Each bound belongs to the livelier word, so 0.12 is moving. Describe passes the unrounded
// energy: 0.1199 is stored as 0.12 yet reads calm.
std::string motionOf(double energy) {
  if (energy < 0.03) return "still";
  if (energy < 0.12) return "calm";
  if (energy < 0.35) return "moving";
  return "fast";
}

// The place of the frame in the list nearest to at (the first of equal
// distances) when it lies within two frames.
std::optional<size_t> within2(const std::vector<int64_t>& list, int64_t at) {
  std::optional<size_t> best;
  for (size_t i = 0; i < list.size(); ++i)
    if (!best || std::llabs(list[i] - at) < std::llabs(list[*best] - at)) best = i;
  if (best && std::llabs(list[*best] - at) < 3) return best;
  return std::nullopt;
}

std::string offBy(int64_t fr) { return fr == 0 ? "" : fmt::format(" ({:+d} fr)", fr); }

void addPixels(const std::vector<uint8_t>& samples, size_t frame,
               std::vector<reference::Colour>& into) {
  const uint8_t* px = samples.data() + frame * kSampleBytes;
  for (size_t p = 0; p < kSampleCount; ++p)
    into.push_back({double(px[3 * p]), double(px[3 * p + 1]), double(px[3 * p + 2])});
}

// Takes its list by value, so Describe's beats, bars and hits stay on the source's clock.
std::vector<int64_t> movedBack(std::vector<int64_t> frames, int64_t base) {
  for (int64_t& f : frames) f -= base;
  return frames;
}

std::string join(const std::vector<std::string>& phrases) {
  std::string out;
  for (const std::string& p : phrases) out += (out.empty() ? "" : "; ") + p;
  return out;
}

}  // namespace

ShotBounds ShotsOf(const std::vector<reference::refFrame>& frames,
                   const std::vector<reference::refJoin>& joins) {
  const auto n = int64_t(frames.size());
  std::vector<int64_t> cuts;
  for (const reference::refJoin& j : joins) cuts.push_back(j.at);
  for (int64_t u = 0; u < n;) {
    if (frames[size_t(u)].luma >= kDark) {
      ++u;
      continue;
    }
    int64_t l = u;
    while (l < n && frames[size_t(l)].luma < kDark) ++l;
    // For dark frames 10 to 13 (u = 10, l = 14), a join ending at 9 or later and starting at 15 or
    // earlier meets the run, which then adds no cut of its own; otherwise the cut falls on 12.
    const bool met = std::any_of(joins.begin(), joins.end(), [&](const reference::refJoin& j) {
      return j.to >= u - 1 && j.from <= l + 1;
    });
    if (u > 0 && l < n && l - u >= 2 && !met) cuts.push_back((u + l) / 2);
    u = l;
  }
  std::sort(cuts.begin(), cuts.end());
  ShotBounds out{{0}, n};
  // With the cuts sorted, taking only those past the last start drops duplicates and anything at
  // or before 0, so the starts strictly rise.
  for (int64_t c : cuts)
    if (c > out.starts.back() && c < n) out.starts.push_back(c);
  return out;
}

std::vector<refSpan> WordSpans(const std::vector<reference::refMark>& marks, double from,
                               double fps) {
  std::vector<refSpan> out;
  const auto n = int64_t(marks.size());
  int64_t m0 = -1;
  // The extra step at m == n counts as unlit and closes a run that reaches the last sample.
  for (int64_t m = 0; m <= n; ++m) {
    const bool lit = m < n && marks[size_t(m)].On;
    if (lit && m0 < 0) m0 = m;
    if (lit || m0 < 0) continue;
    // Three samples make exactly half a second and pass; two don't. Samples 6 to 8 with from 10
    // and fps 30 give 330 to 345, the end being the first unlit sample.
    if (double(m - m0) / kSamplesASecond >= 0.5) {
      const reference::refMark& first = marks[size_t(m0)];
      out.push_back({textfmt::Round((double(m0) / kSamplesASecond + from) * fps),
                     textfmt::Round((double(m) / kSamplesASecond + from) * fps), r3(first.Y),
                     r3(first.H)});
    }
    m0 = -1;
  }
  return out;
}

void Describe(const Reading& r, Structure& out) {
  const std::vector<reference::refFrame>& frames = r.pass.frames;
  const auto n = int64_t(frames.size());
  const int64_t base = textfmt::Round(r.from * r.fps);
  // With from 10, own 25 and fps 30, own frame 50 becomes (10 + 2) * 30 = 360, stored as 60 once
  // base, 300, is taken off.
  auto atRate = [&](double ownFrame) {
    return textfmt::Round((r.from + ownFrame / r.own) * r.fps);
  };
  std::map<int64_t, const reference::refJoin*> softs;
  for (const reference::refJoin& j : r.joins)
    if (j.soft) softs[j.at] = &j;

  std::vector<int64_t> beats, bars, hits;
  if (r.hearing) {
    beats = r.hearing->beats;
    bars = r.hearing->bars;
    for (const audio::Hit& h : r.hearing->hits.value_or(std::vector<audio::Hit>{}))
      hits.push_back(h.frame);
  }

  std::vector<reference::Colour> film;
  int64_t onBeat = 0;
  out.Shots.clear();
  out.Cuts.clear();
  for (size_t k = 0; k < r.shots.starts.size(); ++k) {
    const int64_t key = r.shots.starts[k], end = r.shots.end(k), count = end - key;
    const int64_t at = atRate(double(key)), atEnd = atRate(double(end));
    RefShot s;
    s.N = int64_t(k) + 1;
    s.At = at - base;
    // The floor of 1 covers a short shot whose two ends round to the same frame, as can happen
    // when fps is below own.
    s.Len = std::max<int64_t>(1, atEnd - at);
    s.Start = r3(double(key) / r.own);
    s.Seconds = r3(double(count) / r.own);

    double energy = 0, bright = 0;
    for (int64_t f = key; f < end; ++f) {
      // The first frame's diff is left out of the movement; at a hard cut it feeds Change instead.
      // Diffs of 0.01, 0.02 and 0.03 in a four-frame shot give 10 * 0.06 / 3 = 0.2, moving.
      if (f > key) energy += frames[size_t(f)].diff;
      bright += frames[size_t(f)].luma;
    }
    energy = count < 2 ? 0 : 10 * energy / double(count - 1);
    s.Energy = r3(energy);
    s.Motion = motionOf(energy);
    s.Bright = r3(bright / double(count));

    std::vector<reference::Colour> pixels;
    // Takes all frames of a shot shorter than four and four to seven of a longer one, so a long
    // take doesn't swamp the film's palette.
    const int64_t step = std::max<int64_t>(1, count / 4);
    for (int64_t f = key; f < end; f += step) addPixels(r.pass.samples, size_t(f), pixels);
    s.Palette = reference::PaletteOf(pixels, 4);
    film.insert(film.end(), pixels.begin(), pixels.end());

    const auto soft = softs.find(key);
    if (soft != softs.end()) {
      const reference::refJoin& j = *soft->second;
      s.Change = r3(reference::changeAcross(r.pass.looks, j));
      softIn in{atRate(double(j.from)) - base, atRate(double(j.to)) - base, 0};
      in.frames = in.to - in.from + 1;
      s.Soft = in;
    } else if (k > 0) {
      s.Change = r3(0.5 * frames[size_t(key)].diff + 0.5 * frames[size_t(key)].hist);
    }

    for (const refSpan& w : r.words)
      if (w.from < atEnd && at < w.to) s.Words = true;
    // A beat exactly on a cut counts for the shot it opens, not the one it ends.
    s.Beats =
        std::count_if(beats.begin(), beats.end(), [&](int64_t b) { return at <= b && b < atEnd; });

    std::vector<std::string> why;
    if (k == 0) {
      why.push_back("the first shot");
    } else {
      if (s.Soft)
        why.push_back(
            fmt::format("a soft join over {} frames (a dissolve or a wipe)", s.Soft->frames));
      else if (frames[size_t(key)].luma < kDark || frames[size_t(key - 1)].luma < kDark)
        why.push_back("through black");
      // A beat wins over a hit, and "off the beat" needs beats to miss. A cut at 302 near a beat
      // at 300 adds (+2 fr): plus means the cut comes late.
      if (auto b = within2(beats, at)) {
        const bool bar = std::find(bars.begin(), bars.end(), beats[*b]) != bars.end();
        why.push_back(fmt::format("on beat {}{}{}", *b + 1, bar ? ", a bar's first beat" : "",
                                  offBy(at - beats[*b])));
        ++onBeat;
      } else if (auto h = within2(hits, at)) {
        why.push_back("on a hit in the sound" + offBy(at - hits[*h]));
      } else if (!beats.empty()) {
        why.push_back("off the beat");
      }
      // Only the first span with an edge within three frames gives a reason, and its start is
      // tried before its end.
      for (const refSpan& w : r.words) {
        if (std::llabs(w.from - at) <= 3) {
          why.push_back("as words come on");
          break;
        }
        if (std::llabs(w.to - at) <= 3) {
          why.push_back("as words go");
          break;
        }
      }
      if (!s.Soft && s.Change > 0.6) why.push_back("to a very different picture");
      if (!s.Soft && s.Change < 0.35) why.push_back("to a like picture (a match or a jump)");
      // The back of Shots is still the previous shot, since this one is pushed at the end of the
      // pass. The 0.1 keeps tiny changes out: after an energy of 0.01 it takes more than 0.12 to
      // count.
      const double before = out.Shots.back().Energy;
      if (s.Energy > 2 * before + 0.1) why.push_back("into more movement");
      if (before > 2 * s.Energy + 0.1) why.push_back("into less movement");
      out.Cuts.push_back(s.At);
    }
    s.Reason = join(why);
    if (auto sheet = r.sheets.find(int64_t(k)); sheet != r.sheets.end()) s.Sheet = sheet->second;
    out.Shots.push_back(std::move(s));
  }

  const double total = double(n) / r.own;
  std::vector<double> lengths;
  for (const RefShot& s : out.Shots) lengths.push_back(s.Seconds);
  std::sort(lengths.begin(), lengths.end());
  const auto shots = int64_t(out.Shots.size());
  // With an even count the median is the upper of the middle two, 3 for lengths 1, 2, 3 and 4.
  // Nine cuts in 30 seconds make 18 a minute.
  out.Pacing = {shots,
                r3(total / double(shots)),
                r3(lengths[lengths.size() / 2]),
                r3(lengths.front()),
                r3(lengths.back()),
                r3(double(out.Cuts.size()) / std::max(total, 0.001) * 60),
                int64_t(softs.size())};

  out.Words.clear();
  for (refSpan w : r.words) {
    w.from -= base;
    w.to -= base;
    out.Words.push_back(w);
  }
  out.FPS = r.fps;
  out.Frames = textfmt::Round((r.from + total) * r.fps) - base;
  out.Format.fps = r.own;
  out.Format.seconds = r3(total);
  out.Palett = reference::PaletteOf(film, 6);

  out.Music.reset();
  if (r.hearing) {
    RefMusic m;
    m.bpm = r.hearing->bpm;
    m.beat_frames = r.hearing->beat_frames;
    m.tempo_sure = r.hearing->tempo_sure;
    m.beats = movedBack(beats, base);
    m.bars = movedBack(bars, base);
    m.hits = movedBack(hits, base);
    m.sections = movedBack(r.hearing->sections, base);
    if (!out.Cuts.empty()) m.cuts_on_beat = r3(double(onBeat) / double(out.Cuts.size()));
    out.Music = std::move(m);
  }
}

}  // namespace tulvo::server_reference
