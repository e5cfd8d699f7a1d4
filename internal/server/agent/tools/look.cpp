/*
 * Answers the look tool: toolLook reads the call once, settles width and crop, packs them with the
 * view into a Look and hands it to the handler for its what. The handlers here show one frame of a
 * source, one frame of the cut with its layers named, or the scopes. Each logs a step on the run,
 * and keepSeen stores the cut's picture in the run's folder so that the step can link to it.
 */
#include "internal/server/agent/tools/look.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "internal/engine/eval/speed.h"
#include "internal/engine/model/sources.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/safefile/open.h"
#include "internal/safefile/write.h"
#include "internal/server/agent/tools/call_context.h"
#include "internal/server/agent/tools/call_view.h"
#include "internal/server/agent/tools/look_listen.h"
#include "internal/server/agent/tools/record_json.h"
#include "internal/server/agent/tools/timeline_reader.h"
#include "internal/server/agent/tools/url_escapes.h"
#include "internal/server/oprun/envelope.h"
#include "internal/server/picture/layers.h"
#include "internal/server/projects/record_frames.h"
#include "internal/server/projects/source_frames.h"
#include "internal/server/projects/timeline_scopes.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::tools {

namespace {

using nlohmann::json;
using Answer = errs::Result<server::OpOut>;

constexpr int64_t kNarrowest = 64;
constexpr int64_t kWidestUnlessTheTimelineIs = 1920;

// The layers at a frame, lowest first, as the artist would name them.
std::vector<std::string> layersAt(const server::Server& s, const engine::Timeline& t, int64_t at) {
  const engine::Sources sources = engine::At(s.Engine()->Src(), t.fps);
  std::vector<std::string> out;
  for (const picture::Layer& l : picture::LayersOf(sources, t)) {
    // The end is exclusive, so where one layer stops and the next starts on the same frame, only
    // the next is named.
    if (at < l.A || at >= l.B) continue;
    const engine::Clip& c = *l.C;
    // The order decides the wording: a title is named as such before adjustment and motion are
    // looked at, and what is none of the three is described by its source and source frame.
    if (c.title)
      out.push_back(
          fmt::format("title “{}” ({}) on {}", oprun::ShortText(c.title->text), c.id, c.track));
    else if (c.adjustment)
      out.push_back(
          fmt::format("adjustment layer ({}) on {}, over what is under it", c.id, c.track));
    else if (c.motion)
      out.push_back(fmt::format("motion clip {} ({}) on {}, its frame {}", c.motion->name, c.id,
                                c.track, at - c.at));
    else
      out.push_back(fmt::format("{} ({}) on {}, its frame {}", c.src, c.id, c.track,
                                int64_t(std::trunc(engine::SrcFrame(c, double(at - c.at))))));
  }
  return out;
}

Answer sourceFrame(const server::Server& s, const Look& look) {
  auto src = look.op.Source(true);
  if (!src) return src.error();
  const int64_t n = look.op.Int("frame", 0);
  auto got = projects::FrameJPEG(s, {}, (*src)->id, "plate", n, look.width, look.crop);
  if (!got) return got.error();
  // The timecode counts from the source's frame 0 at its own nominal rate, not the timeline's.
  const std::string tc = textfmt::timecode(n, textfmt::nominal((*src)->fps));
  CallStepAs(look.call, "look", "Looked at " + (*src)->id + " at " + tc,
             fmt::format("api/frame?src={}&frame={}&w=320", QueryEscaped((*src)->id), n));
  return Pictured(fmt::format("{}, its own frame {} ({})", (*src)->id, n, tc),
                  std::move(got->jpeg));
}

Answer cutFrame(const server::Server& s, const Look& look) {
  const engine::Timeline& t = *look.view.timeline;
  const int64_t end = engine::Length(t);
  const int64_t at = look.op.Int("at", 0);
  // An empty timeline has length 0, and the maximum with 1 still lets frame 0 through, which is
  // then described as black. With 90 frames the valid range is 0 to 89.
  if (at < 0 || at >= std::max<int64_t>(end, 1))
    return errs::Error(fmt::format("frame {} is outside the timeline (0–{})", at, end - 1));
  auto jpeg = projects::RecordJPEG(s, s.Engine(), look.view.timeline, at, look.width, look.crop);
  if (!jpeg) return jpeg.error();
  // Frames count from 0, while the timecode adds the timeline's start: frame 5 of a timeline that
  // starts at one hour reads 01:00:00:05.
  std::string text =
      fmt::format("record {} (frame {}), {}×{}", TimecodeOf(t, at + t.start), at, t.w, t.h);
  const std::vector<std::string> layers = layersAt(s, t, at);
  if (layers.empty()) {
    text += ": black, nothing on the picture tracks";
  } else {
    text += ", lowest first: ";
    for (size_t i = 0; i < layers.size(); ++i) text += (i ? "; " : "") + layers[i];
  }
  // The step links to the picture the run saw. Without a run, or when the picture could not be
  // stored, it links to the frame route instead. This has to come before the return, which moves
  // the picture away.
  std::string link;
  if (!look.call.Ctx.Run.empty()) link = keepSeen(s, look.call.Ctx.Run, *jpeg);
  if (link.empty()) link = fmt::format("api/frame?tl={}&at={}&w=320", QueryEscaped(look.op.Tl), at);
  CallStepAs(look.call, "look", "Looked at the cut at " + TimecodeOf(t, at + t.start), link);
  return Pictured(std::move(text), std::move(*jpeg));
}

Answer scopes(const server::Server& s, const Look& look) {
  const engine::Timeline& t = *look.view.timeline;
  const int64_t at = look.op.Int("at", 0);
  auto read =
      projects::ReadScopes(s, {}, s.Engine(), look.view.timeline, at, look.op.Str("hdr"), true);
  if (!read) return read.error();
  server::OpOut out;
  // The images go out in this order, and the "pictures" text below names them in the same order;
  // change both together.
  for (const char* name : {"waveform", "parade", "vectorscope", "histogram"})
    out.Images.push_back(std::move(read->Raw[name]));
  // Emptied before asJSON, so that the numbers in the answer don't carry this data along.
  read->Histogram.clear();
  read->Pictures.clear();
  out.Result = {{"pictures", "waveform, parade, vectorscope, histogram, from the originals"},
                {"numbers", asJSON(*read)}};
  CallStepAs(look.call, "look", "Read the scopes at " + TimecodeOf(t, at + t.start), "");
  return out;
}

}  // namespace

server::OpOut Pictured(json text, std::string picture) {
  server::OpOut out;
  out.Result = std::move(text);
  out.Images.push_back(std::move(picture));
  return out;
}

Answer toolLook(const server::Server& s, const ToolCall& call) {
  server::OpCall op = OpCallOf(call);
  auto view = op.View();
  if (!view) return view.error();
  const int64_t viewWidth = view->timeline->w;
  int64_t width = op.Int("width", 640);
  // The full flag overrides any width given.
  if (op.Flag("full")) width = viewWidth;
  // The upper limit is 1920 or the timeline's own width, whichever is larger. On a 1280 timeline a
  // width of 5000 becomes 1920, on a 3840 one full stays 3840, and 10 is raised to 64.
  width = std::min(std::max(width, kNarrowest), std::max(viewWidth, kWidestUnlessTheTimelineIs));
  std::optional<server::Crop> crop;
  if (auto it = op.Args.find("crop"); it != op.Args.end() && it->second.is_object()) {
    // A part that is missing or not a number counts as 0.
    auto part = [&](const char* key) {
      const json& v = it->second.contains(key) ? it->second[key] : json();
      return v.is_number() ? v.get<double>() : 0.0;
    };
    crop = server::Crop{part("x"), part("y"), part("w"), part("h")};
  }
  // op and view are moved into the Look, so from here on they are read through it. It holds the
  // call by reference and must not outlive this function.
  const Look look{call, std::move(op), std::move(*view), width, crop};
  const std::string what = look.op.Str("what");
  // The same what covers both cases: with a src it shows that source's own frame, without one the
  // cut.
  if (what == "frame") return look.op.Str("src").empty() ? cutFrame(s, look) : sourceFrame(s, look);
  if (what == "strip" || what == "sheet") return lookFrames(s, look);
  if (what == "compare") return lookCompare(s, look);
  if (what == "scopes") return scopes(s, look);
  if (what == "sound") return lookSound(s, look);
  if (what == "loudness") return lookLoudness(s, look);
  if (what == "watch") return lookWatch(s, look);
  if (what == "review") return lookReview(s, look);
  return errs::Error(
      "look shows what=frame, strip, sheet, compare, sound, loudness, scopes, watch or review");
}

std::string keepSeen(const server::Server& s, const std::string& run, const std::string& jpeg) {
  const std::filesystem::path folder = std::filesystem::path(s.Dir()) / "cache" / "agent" / run;
  if (!safefile::MakeDirs(folder.string(), 0755)) return "";
  std::error_code ec;
  // Counting the entries gives a first guess at a free number: with three files there, the first
  // name tried is 004.jpg.
  int64_t n = 0;
  for (auto it = std::filesystem::directory_iterator(folder, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++n;
  if (ec) return "";
  // Each name is taken exclusively: a look at the same moment takes the next.
  for (;;) {
    const std::string name = fmt::format("{:03d}.jpg", ++n);
    const std::string path = (folder / name).string();
    auto fd = safefile::Open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (!fd) {
      // Only a taken name leads to another try; any other failure gives up, so the loop can't spin
      // on a folder that refuses files.
      if (fd.error().code() == std::errc::file_exists) continue;
      return "";
    }
    ::close(*fd);
    // The name is ours; the picture lands on it whole.
    if (!safefile::Write(path, jpeg, 0644)) {
      // Takes the empty placeholder away again, so that a failed write leaves no blank picture
      // under that number.
      std::filesystem::remove(path, ec);
      return "";
    }
    // The link is relative to the project folder. The run is escaped here but not in the folder
    // name on disk.
    return "cache/agent/" + PathEscaped(run) + "/" + name;
  }
}

}  // namespace tulvo::tools
