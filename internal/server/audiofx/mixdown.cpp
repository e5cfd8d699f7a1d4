#include "internal/server/audiofx/mixdown.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "internal/osproc/run.h"
#include "internal/project/stamp.h"
#include "internal/server/audiofx/effects.h"
#include "internal/server/host/adapters.h"
#include "internal/server/host/opcall.h"
#include "internal/server/host/timeline_view.h"
#include "internal/server/http/hang_up.h"
#include "internal/server/http/reply.h"
#include "internal/server/http/static_files.h"
#include "internal/server/jobs/loudness.h"
#include "internal/server/jobs/sound_graph.h"
#include "internal/textfmt/sha1.h"

namespace tulvo::audiofx {
namespace {

namespace fs = std::filesystem;
using server::Secs;

// One lock a mixdown file, made on first use and kept: one build of a
// file at a time, and the requests for it meanwhile wait for that build.
std::mutex& fileLock(const std::string& path) {
  static std::mutex guard;
  static auto* locks = new std::map<std::string, std::unique_ptr<std::mutex>>();
  std::lock_guard held(guard);
  auto& m = (*locks)[path];
  if (!m) m = std::make_unique<std::mutex>();
  return *m;
}

// What decides the mix: its inputs, graph and length, and each input
// file's change stamp, so a file replaced under the same name is mixed
// again.
std::string cacheText(const picture::SoundInputs& g, int64_t n) {
  std::string inputs, stamps;
  for (size_t i = 0; i < g.inputs.size(); ++i) {
    if (i > 0) inputs += ' ';
    inputs += g.inputs[i];
    if (i > 0 && g.inputs[i - 1] == "-i") stamps += "|" + project::StampOf(g.inputs[i]);
  }
  return fmt::format("{}|{}|{}{}", inputs, g.graph, n, stamps);
}

std::vector<std::string> buildArgs(const picture::SoundInputs& g, int64_t n, double fps,
                                   const std::string& part) {
  std::vector<std::string> args = {"-nostdin", "-v", "error", "-y"};
  std::string graph = g.graph;
  const std::string length = Secs(double(n) / fps);
  if (g.inputs.empty()) {
    args.insert(args.end(), {"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo"});
    graph = fmt::format("[0:a]atrim=duration={}[aout]", length);
  } else {
    args.insert(args.end(), g.inputs.begin(), g.inputs.end());
  }
  args.insert(args.end(),
              {"-filter_complex", graph, "-map", "[aout]", "-c:a", "aac", "-b:a", "256k"});
  // atrim reads a duration of 0 as no end: the null source would run forever.
  if (g.inputs.empty()) args.insert(args.end(), {"-t", length});
  args.push_back(part);
  return args;
}

}  // namespace

void Mixdown(const server::Server& s, server::Response& res, server::Request& req) {
  auto e = s.Engine();
  auto live = server::ViewOf(*e, req, std::string(req.PathValue("id")));
  if (!live) return server::Fail(res, 404, "no such timeline");
  const engine::Timeline& t = *live->timeline;
  const double fps = t.fps > 0 ? t.fps : 24;
  int64_t n = 0;
  for (const engine::Clip& c : t.clips) n = std::max(n, c.at + c.len);
  auto g =
      jobs::SoundGraph(s, e, live->timeline, {.from = 0, .to = n, .limit = true}, Effects(s, e));
  if (!g) return server::Fail(res, 422, g.error().message());

  const fs::path folder = fs::path(e->Dir()) / "cache" / "mix";
  const std::string name = textfmt::Sha1Hex(cacheText(*g, n));
  const std::string path = (folder / (name + ".m4a")).string();
  std::lock_guard held(fileLock(path));
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    // A folder that can't be made shows in FFmpeg's answer.
    fs::create_directories(folder, ec);
    const std::string part = (folder / (name + ".part.m4a")).string();
    server::HangUpWatch watch(req);
    auto ran = osproc::CombinedOutput(watch.Token(), osproc::EncodeTime, "ffmpeg",
                                      buildArgs(*g, n, fps, part));
    if (!ran.status) {
      const std::string said = jobs::OutputTail(ran.output);
      return server::Fail(res, 500, said.empty() ? ran.status.error().message() : said);
    }
    fs::rename(part, path, ec);
    if (ec) return server::Fail(res, 500, errs::Error::System("rename", part, ec).message());
  }
  res.set(server::http::field::cache_control, "no-cache");
  server::serveFile(res, req, path, server::FileOrigin::project);
}

void MixdownModule(const server::Server& s, server::Mux& mux) {
  mux.Handle("GET /api/timelines/{id}/mixdown",
             server::need(
                 s, server::needTool(s, "ffmpeg", [s](server::Response& res, server::Request& req) {
                   Mixdown(s, res, req);
                 })));
}

}  // namespace tulvo::audiofx
