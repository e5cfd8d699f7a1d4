/*
 * Draws chosen frames of a motion clip several times and reports what is wrong with its page.
 * runMotionCheck finds the clip, prepares its cache folder and has the renderer draw into it. The
 * frames the renderer names as different then go through motionDiffer, which reads both pictures
 * and keeps the frames that motionNear does not accept. checkProblems words those frames together
 * with the renderer's other findings. Differences after a seek decide only the seekable flag and
 * are not counted as problems.
 */
#include "internal/server/oprun/motion_check.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "internal/motion/hash.h"
#include "internal/server/motiondraw/motion_runs.h"
#include "internal/server/motiondraw/motion_spec.h"
#include "internal/server/oprun/motion_probe.h"
#include "internal/server/oprun/motion_stills.h"
#include "internal/server/oprun/progress.h"
#include "internal/server/oprun/templates.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::oprun {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A pixel differing by more than this in a 16-bit channel makes two
// pictures differ at once (32 levels of 8 bits).
constexpr uint32_t kFar = 8191;

// The larger value goes first because unsigned subtraction wraps: 3 and 5 give 2, not 4294967294.
uint32_t gap(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// A value as the renderer gave it: a number in its shortest form.
std::string valueText(const json& v) {
  return v.is_number() ? textfmt::ShortNumber(v.get<double>()) : plainValue(v);
}

// An absent key reads as empty text, so an incomplete entry does not throw.
std::string textOf(const json& o, const char* key) {
  auto it = o.find(key);
  return it == o.end() ? std::string() : plainValue(*it);
}

// How each lint check is told; none for checks that make no problem.
std::optional<std::string> lintProblem(const std::string& check, const json& entry) {
  const std::string what = textOf(entry, "what");
  auto v = [&](const char* key) { return valueText(entry.value(key, json())); };
  if (check == "contrast")
    return fmt::format("“{}” is hard to read against its background (contrast {})", what,
                       v("ratio"));
  if (check == "overflow")
    return fmt::format("“{}” is cut off by its box (frame {})", what, v("frame"));
  if (check == "safe_area")
    return fmt::format("“{}” runs outside the title-safe area (frame {})", what, v("frame"));
  if (check == "font")
    return fmt::format(
        "“{}” asks for the face {}, which isn't loaded: it shows in a fallback (put the font file "
        "in the folder with @font-face)",
        what, v("font"));
  // checkProblems skips an entry whose check has no wording here.
  return std::nullopt;
}

}  // namespace

bool motionNear(const motiondraw::RGBA8& a, const motiondraw::RGBA8& b) {
  // The loop indexes b with a's positions, so the buffers must be of equal length before it
  // starts.
  if (a.W != b.W || a.H != b.H || a.P.size() != b.P.size()) return false;
  // One pixel in 20000 may differ slightly, and at least one: 1920 x 1080 gives 103, while 64 x 36
  // divides to 0 and is raised to 1. The cast comes first so that the product is made in 64 bits.
  const int64_t allowance = std::max<int64_t>(1, int64_t(a.W) * a.H / 20000);
  int64_t counted = 0;
  for (std::size_t i = 0; i < a.P.size(); i += 4) {
    const uint8_t *p = &a.P[i], *q = &b.P[i];
    // Multiplying by 0x101 spreads 8 bits over 16, so 255 becomes 65535. A gap of 31 levels is
    // 7967 and within kFar; 32 levels is 8224 and beyond it.
    uint32_t d = gap(uint32_t(p[3]) * 0x101u, uint32_t(q[3]) * 0x101u);
    // Colours are compared after multiplying by alpha, so a colour hidden under full transparency
    // makes no difference. The largest gap of the four channels stands for the pixel.
    for (int k = 0; k < 3; k++) d = std::max(d, gap(premul16(p[k], p[3]), premul16(q[k], q[3])));
    if (d > kFar) return false;
    if (d > 0 && ++counted > allowance) return false;
  }
  return true;
}

std::vector<int64_t> motionDiffer(const std::string& folder, const std::string& sub,
                                  const json& frames) {
  std::vector<int64_t> out;
  if (!frames.is_array()) return out;
  const std::string other = (fs::path(folder) / sub).string();
  for (const json& v : frames) {
    if (!v.is_number()) continue;
    const int64_t f = v.get<int64_t>();
    auto a = motiondraw::ReadPNG(motion::Frame(folder, f));
    auto b = motiondraw::ReadPNG(motion::Frame(other, f));
    // A picture that cannot be read counts as different, since nothing shows that it matches.
    if (!a || !b || !motionNear(*a, *b)) out.push_back(f);
  }
  return out;
}

json checkProblems(const motionrender::MotionResult& r, const std::vector<int64_t>& differs) {
  json problems = json::array();
  auto add = [&](const char* check, std::string text) {
    problems.push_back({{"check", check}, {"problem", std::move(text)}});
    // The pointer is good only until the next add, because push_back may move the elements.
    return &problems.back();
  };
  // A value that is not an array is passed over, so findings the renderer left unset add nothing.
  auto each = [](const json& list, auto&& fn) {
    if (list.is_array())
      for (const json& v : list) fn(v);
  };
  if (!differs.empty())
    add("determinism",
        fmt::format("frames {} came out different when drawn again: something reads the real "
                    "clock, races a load, or keeps state outside the clock",
                    textfmt::NumberList(differs)));
  each(r.blocked, [&](const json& v) {
    add("network",
        "it reaches for the network (" + plainValue(v) + "): put the file in its folder");
  });
  each(r.missing, [&](const json& v) {
    add("missing", "it asks for " + plainValue(v) + ", which isn't in its folder");
  });
  each(r.notes, [&](const json& n) {
    // The default is a json value, so a kind of another type compares unequal and does not throw.
    if (n.is_object() && n.value("kind", json()) == "clock")
      add("clock", fmt::format("it uses {}, which runs on the real clock", textOf(n, "what")));
  });
  each(r.errors, [&](const json& v) { add("error", "the page: " + plainValue(v)); });
  std::set<std::pair<std::string, std::string>> told;
  each(r.lint, [&](const json& entry) {
    if (!entry.is_object()) return;
    const std::string check = textOf(entry, "check");
    // One report for each check and text: the same words with contrast 1.5 and then 1.2 are told
    // once, with 1.5. An overflow of those words is still told.
    if (!told.insert({check, textOf(entry, "what")}).second) return;
    auto text = lintProblem(check, entry);
    if (!text) return;
    json* p = add(check.c_str(), std::move(*text));
    if (check == "safe_area") (*p)["box"] = entry.value("box", json());
  });
  return problems;
}

errs::Result<server::OpOut> runMotionCheck(server::OpCall& c) {
  auto found = motionClipSpec(c, "");
  if (!found) return found.error();
  const auto& [view, clip, spec] = *found;
  const std::vector<int64_t> at = motionAt(c, clip.len, 5);
  // One deadline covers both preparing the inputs and drawing, as its token is passed to both.
  Deadline limit(motionLookLimit);
  progressLine(c, "Checking " + clip.motion->name);

  std::error_code ec;
  fs::create_directories(spec.Cache, ec);
  if (ec) return errs::Error::System("mkdir", spec.Cache, ec);
  fs::permissions(spec.Cache, fs::perms(0755), ec);
  if (auto st = motiondraw::motionInputs(c.Srv, limit.token(), spec); !st) return st.error();
  // Each check draws its frames afresh.
  const std::string dir = (fs::path(spec.Cache) / "check").string();
  // A picture left by an earlier check could otherwise be compared as if it had been drawn now.
  fs::remove_all(dir, ec);
  auto r = motionrender::runMotion(motiondraw::rendererOf(*c.Srv.host), limit.token(),
                                   motiondraw::renderSpec(c.Srv, spec), "check",
                                   {{"at", at}, {"out", dir}});
  if (!r) return r.error();

  // The renderer's list only proposes frames; those that differ by a few faint pixels are dropped
  // here.
  const std::vector<int64_t> differs = motionDiffer(dir, "again", r->differs);
  const bool seekable = motionDiffer(dir, "seek", r->seek_differs).empty();
  const json problems = checkProblems(*r, differs);
  server::OpOut out;
  out.Result = {{"clip", clip.id},        {"at", at},
                {"ok", problems.empty()}, {"problems", problems},
                {"seekable", seekable},   {"capture", r->capture},
                {"drawn", r->drawn}};
  out.Note = problems.empty()
                 ? "Clean: it draws the same every time, inside the safe area, readable"
                 : fmt::format(
                       "{} problem(s): fix them with motion.edit_source or motion.set and "
                       "check again",
                       problems.size());
  return out;
}

}  // namespace tulvo::oprun
