/*
 * Reduces clips' grades to ASC CDL numbers and writes them as XML: one .ccc or .cdl for all clips,
 * or a folder with a .cc for each. RunCDL checks the path, picks the clips and has cdlOf turn each
 * grade into slope, offset, power and saturation plus a list of what was lost. The file builders
 * then wrap the text from CDL::xml, which is put together from the inside out, each helper being
 * told its indent level.
 */
#include "internal/server/picture/grading/cdl.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/engine/eval/grade.h"
#include "internal/engine/model/clips.h"
#include "internal/safefile/write.h"
#include "internal/server/projects/path_asks.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::grading {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kNamespace = "urn:ASC:CDL:v1.01";
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// XML 1.0 has no form for the other control characters, so they are
// written as U+FFFD rather than leave a file no reader takes.
std::string escaped(std::string_view s, bool attribute) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    // Plain char may be signed, and UTF-8 bytes from 0x80 up would then be negative and pass the
    // test for control characters below.
    const auto u = static_cast<unsigned char>(ch);
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += attribute ? "&quot;" : "\"";
        break;
      case '\t':
        // An XML parser turns a raw tab or newline in an attribute into a space, so there they go
        // out as character references.
        out += attribute ? "&#x9;" : "\t";
        break;
      case '\n':
        out += attribute ? "&#xA;" : "\n";
        break;
      case '\r':
        // Parsers also normalise a raw carriage return in element text to a newline, hence the
        // reference in both places.
        out += "&#xD;";
        break;
      default:
        if (u < 0x20)
          out += "\xEF\xBF\xBD";
        else
          out += ch;
    }
  }
  return out;
}

std::string indent(int level) { return std::string(std::size_t(2 * level), ' '); }

std::string triple(const std::array<double, 3>& v) {
  return fmt::format("{:.6f} {:.6f} {:.6f}", v[0], v[1], v[2]);
}

std::string leaf(int level, std::string_view name, std::string_view text) {
  return fmt::format("{}<{}>{}</{}>\n", indent(level), name, escaped(text, false), name);
}

// An element around lines already written one level deeper.
std::string around(int level, std::string_view name, std::string_view attrs,
                   std::string_view inner) {
  return fmt::format("{}<{}{}>\n{}{}</{}>\n", indent(level), name, attrs, inner, indent(level),
                     name);
}

std::string fileOf(std::string_view record) {
  return std::string(kDeclaration) + std::string(record);
}

std::string collection(std::string_view name, std::string_view body) {
  return fileOf(around(0, name, fmt::format(" xmlns=\"{}\"", kNamespace), body));
}

bool hasCurves(const engine::Grade& g) {
  return g.curves && (!g.curves->m.empty() || !g.curves->r.empty() || !g.curves->g.empty() ||
                      !g.curves->b.empty());
}

// -0 prints as "-0.000000"; a CDL value of no sign reads better.
double unsigned0(double v) { return v + 0.0; }

// The path's form by its extension: the text from the last "." after the
// last separator, in lower case.
std::string extensionOf(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  // A dot in a folder name doesn't count: "v1.2/out" has no extension, while "v1.2/out.CCC" gives
  // ".ccc".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return textfmt::Lower(path.substr(dot));
}

// The artist's page names files where it likes; every other caller writes
// inside the project unless the artist allowed its path when asked (an
// agent's turn reaches here only after that).
bool mayWriteOutside(const server::ToolCtx& ctx) {
  const bool script = !ctx.Token.empty() || ctx.By == "script";
  const bool agent = !ctx.Run.empty() || ctx.By == "agent";
  // Scripts are tested first, so a call with both a token and a run is refused. By "agent" without
  // a run is refused too.
  if (script) return false;
  if (agent) return !ctx.Run.empty();
  return true;
}

// The clips the call names, else every graded clip with a picture.
errs::Result<std::vector<const engine::Clip*>> clipsOf(const server::OpCall& c,
                                                       const engine::Timeline& t) {
  std::vector<const engine::Clip*> out;
  // One unknown id fails the whole call. Named clips skip the filter below, so an ungraded clip
  // can be written if asked for by name.
  for (const std::string& id : c.Strs("clips")) {
    auto clip = c.ClipNamed(t, id);
    if (!clip) return clip.error();
    out.push_back(*clip);
  }
  if (!out.empty()) return out;
  // These pointers go into t.clips, so the timeline must outlive the returned list.
  for (const engine::Clip& clip : t.clips)
    if (!clip.src.empty() && !engine::IsTitle(clip) && (clip.grade || !clip.secondaries.empty()))
      out.push_back(&clip);
  if (out.empty()) return errs::Error("no graded clips to write");
  return out;
}

errs::Status written(const std::string& path, std::string_view text) {
  return safefile::Write(path, text, 0644);
}

}  // namespace

std::string CDL::xml(const std::string& id, const std::string& description, int level,
                     bool withNamespace) const {
  std::string attrs = fmt::format(" id=\"{}\"", escaped(id, true));
  // Needed when ColorCorrection is the root, as in a .cc; inside a collection it inherits the
  // namespace from the outer element.
  if (withNamespace) attrs += fmt::format(" xmlns=\"{}\"", kNamespace);
  std::string inner;
  if (!description.empty()) inner += leaf(level + 1, "Description", description);
  inner +=
      around(level + 1, "SOPNode", "",
             leaf(level + 2, "Slope", triple(Slope)) + leaf(level + 2, "Offset", triple(Offset)) +
                 leaf(level + 2, "Power", triple(Power)));
  inner +=
      around(level + 1, "SatNode", "", leaf(level + 2, "Saturation", fmt::format("{:.6f}", Sat)));
  return around(level, "ColorCorrection", attrs, inner);
}

CDL cdlOf(const engine::Clip& c) {
  // A clip without a grade of its own, such as one with secondaries alone, starts from the default
  // grade.
  const engine::Grade g = c.grade ? *c.grade : engine::Grade{};
  engine::Grade balance = g;
  // A CDL slope has one factor per channel, so what mixes channels must be out of the matrix
  // before its diagonal is read. Saturation goes out separately as Sat; hue, curves and the LUT
  // are reported in Lost.
  balance.saturation = 0;
  balance.hue = 0;
  balance.curves = {};
  balance.lut.clear();
  const engine::ColorMatrix m = engine::Matrix(&balance);

  CDL out;
  for (int k = 0; k < 3; ++k) {
    const double lift = g.lift[k], gain = g.gain[k], gamma = g.gamma[k];
    // The matrix gives m·x + o, and lift and gain then make it lift + (m·x + o) × scale.
    // Multiplied out, the slope is m × scale and the offset lift + o × scale. With m = 1, o = 0.1,
    // lift 0.2 and gain 0.5, scale is 1.5 × 0.8 = 1.2, the slope 1.2 and the offset 0.32.
    const double scale = (1 + gain) * (1 - lift);
    out.Slope[k] = unsigned0(m[k][k] * scale);
    out.Offset[k] = unsigned0(lift + m[k][3] * scale);
    // The floor of 0.05 avoids dividing by zero at gamma −1 and caps the power at 20; gamma 1
    // gives 0.5.
    out.Power[k] = 1 / std::max(1 + gamma, 0.05);
  }
  // The grade keeps saturation as an offset from 1, so 0 is written as 1.
  out.Sat = 1 + g.saturation;
  if (g.hue != 0) out.Lost.push_back("hue");
  if (hasCurves(g)) out.Lost.push_back("curves");
  if (!g.lut.empty()) out.Lost.push_back("the LUT");
  // Nodes switched off don't count as lost.
  const auto on = std::count_if(c.secondaries.begin(), c.secondaries.end(),
                                [](const engine::Secondary& s) { return !s.off; });
  if (on > 0) out.Lost.push_back(fmt::format("{} nodes after node 1", on));
  return out;
}

std::string cccFile(const std::vector<Shot>& shots) {
  std::string body;
  for (const Shot& s : shots) body += s.cdl.xml(s.id, s.description, 1);
  return collection("ColorCorrectionCollection", body);
}

std::string cdlFile(const std::vector<Shot>& shots) {
  std::string body;
  for (const Shot& s : shots)
    body += around(1, "ColorDecision", "", s.cdl.xml(s.id, s.description, 2));
  return collection("ColorDecisionList", body);
}

std::string ccFile(const Shot& shot) {
  return fileOf(shot.cdl.xml(shot.id, shot.description, 0, true));
}

std::string ccName(const std::string& shotID) {
  std::string out;
  for (std::size_t i = 0; i < shotID.size(); ++i) {
    const auto u = static_cast<unsigned char>(shotID[i]);
    // A pair of dots becomes one underscore, and the extra step skips the second dot. "a/../b_3"
    // gives "a___b_3.cc", a single name with no separator or parent step left in it.
    if (shotID.compare(i, 2, "..") == 0) {
      out += '_';
      ++i;
    } else if (u < 0x20 || u == 0x7f || shotID[i] == '/' || shotID[i] == '\\') {
      out += '_';
    } else {
      out += shotID[i];
    }
  }
  return out + ".cc";
}

errs::Result<server::OpOut> RunCDL(server::OpCall& c) {
  auto view = c.View();
  if (!view) return view.error();
  const engine::Timeline& t = *view->timeline;
  const std::string given = c.Str("path");
  if (given.empty()) return errs::Error("say where: a .ccc, a .cdl or a folder");
  const std::string folder = c.Srv.Dir();
  // Checked before any folder or file is made, so a refused path leaves nothing behind.
  if (!mayWriteOutside(c.Ctx) && projects::Outside(folder, given))
    return errs::Hinted(
        errs::Error(fmt::format("grade.cdl writes only inside the project folder, not at {}",
                                projects::Resolved(folder, given))),
        "name a path inside the project's folder");
  const std::string path = projects::Resolved(folder, given);

  auto clips = clipsOf(c, t);
  if (!clips) return clips.error();

  server::OpOut out;
  json shots = json::array();
  std::vector<Shot> all;
  for (const engine::Clip* clip : *clips) {
    // The reference holds until the next emplace_back may move the vector's storage, so it is used
    // within this pass alone.
    const Shot& s =
        all.emplace_back(Shot{.id = clip->src + "_" + clip->id,
                              .description = fmt::format("{}, record {} to {}", clip->src, clip->at,
                                                         clip->at + clip->len),
                              .cdl = cdlOf(*clip)});
    const CDL& cdl = s.cdl;
    const std::string& id = s.id;
    shots.push_back({{"clip", clip->id},
                     {"id", id},
                     {"slope", cdl.Slope},
                     {"offset", cdl.Offset},
                     {"power", cdl.Power},
                     {"saturation", cdl.Sat}});
    // A loss is a warning, not an error: the clip is still written with what a CDL can hold.
    if (!cdl.Lost.empty())
      out.Warnings.push_back(
          fmt::format("{}: a CDL can't carry {}", clip->id, fmt::join(cdl.Lost, ", ")));
  }

  json files = json::array();
  const std::string form = extensionOf(given);
  // Any other extension, or none, means a folder: "grades" and "grades.txt" both become
  // directories.
  if (form == ".ccc" || form == ".cdl") {
    if (auto st = written(path, form == ".ccc" ? cccFile(all) : cdlFile(all)); !st)
      return st.error();
    files.push_back(path);
  } else {
    if (auto st = safefile::MakeDirs(path, 0755); !st) return st.error();
    for (const Shot& s : all) {
      const std::string file = (fs::path(path) / ccName(s.id)).string();
      // The first failed write ends the call with its error; files written before it are not
      // removed here.
      if (auto st = written(file, ccFile(s)); !st) return st.error();
      files.push_back(file);
    }
  }
  out.Result = {{"files", std::move(files)}, {"shots", std::move(shots)}};
  return out;
}

}  // namespace tulvo::grading
