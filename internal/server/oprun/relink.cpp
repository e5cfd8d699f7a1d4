/*
 * Finds the sources whose files are gone and points them at new ones, for the two routes bound at
 * the end. A relink by id and a relink by folder both end in relinkOne, which makes its checks
 * before it touches the engine, so a refused file leaves the source as it was. The first hands a
 * refusal back as an error, while the second lists the source as missing and goes on to the next.
 * IsOffline decides both what the list shows and what a folder relink tries.
 */
#include "internal/server/oprun/relink.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/ops/stamps.h"
#include "internal/osproc/run.h"
#include "internal/project/ff_stream.h"
#include "internal/project/stamp.h"
#include "internal/server/host/adapters.h"
#include "internal/server/http/hang_up.h"
#include "internal/server/http/reply.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::oprun {

namespace fs = std::filesystem;
using nlohmann::json;
using server::Server;

namespace {

// An empty path counts as not there, and so does one that can't be looked up: the overload with an
// error code gives false then instead of throwing.
bool exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(path, ec);
}

std::string lower(std::string s) {
  // The cast matters: tolower is undefined for a negative char, which bytes beyond ASCII can be.
  for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// Two whole numbers split by a comma, as "%d,%d" reads them; what does not
// read stays 0.
std::pair<int64_t, int64_t> pictureSize(std::string_view text) {
  int64_t w = 0, h = 0;
  const char* end = text.data() + text.size();
  auto [after, ec] = std::from_chars(text.data(), end, w);
  // The end is tested before the comma is read, since the view need not end in a zero. "1920,1080"
  // gives 1920 and 1080; "1920" alone gives 1920 and 0.
  if (ec == std::errc() && after < end && *after == ',') std::from_chars(after + 1, end, h);
  return {w, h};
}

// The new file's picture must be the source's, turned or not; a file with
// no picture passes.
errs::Status sameShape(std::stop_token stop, const engine::Source& src, const std::string& path) {
  const std::string base = fs::path(path).filename().string();
  auto ran = osproc::Output(std::move(stop), osproc::ProbeTime, "ffprobe",
                            {"-v", "error", "-select_streams", "v:0", "-show_entries",
                             "stream=width,height", "-of", "csv=p=0", project::FileArg(path)});
  if (!ran.status) {
    // A probe that gave up says nothing sure about the file, so the run's own error goes along;
    // the other failures put it down to the file, as invalid.
    if (osproc::GaveUp(ran.status))
      return errs::Error(base + " can't be read", "", ran.status.error());
    return errs::Error(errs::Kind::invalid, base + " can't be read");
  }
  const std::string said = textfmt::TrimSpace(ran.output);
  // Comes before the parsing, because an empty answer would read as 0x0 and be refused. A source
  // with no recorded width has nothing to compare with and passes too.
  if (src.w <= 0 || said.empty()) return {};
  auto [w, h] = pictureSize(said);
  // A 1920x1080 source takes 1920x1080 and 1080x1920 but refuses 1280x720, even though the
  // proportions are the same.
  if ((w == src.w && h == src.h) || (w == src.h && h == src.w)) return {};
  return errs::Error(errs::Kind::invalid, fmt::format("{} is {}x{}, and {} is {}x{}", base, w, h,
                                                      src.name, src.w, src.h));
}

// The checks that need no other program come first, and ffprobe runs only on a full path that
// exists. Relink is the last step that can fail, so an error from here means that the file was not
// taken.
errs::Result<Relinked> relinkOne(std::stop_token stop, engine::Engine& e, const engine::Source& src,
                                 const std::string& path) {
  if (!src.imported)
    return errs::Error(
        errs::Kind::invalid,
        fmt::format("{} comes from an older version of the app: import its file again", src.name));
  if (!fs::path(path).is_absolute())
    return errs::Error(errs::Kind::invalid, "the path must be a full one");
  if (!exists(path))
    return errs::Error(errs::Kind::invalid, fmt::format("there is no file {}", path));
  if (auto st = sameShape(std::move(stop), src, path); !st) return st.error();
  // Only the sizes in the two stamps are compared, so a copy with the same size counts as
  // unchanged. A source without a recorded stamp is reported as unchanged as well.
  const std::string stamp = project::StampOf(path);
  Relinked out{.src = src.id,
               .path = path,
               .changed = !src.stamp.empty() && !ops::SameSize(src.stamp, stamp)};
  if (auto st = e.Relink(src.id, path); !st) return st.error();
  return out;
}

// Every file under the folder by its name in lower case, each name with
// its paths in the order met; what cannot be read is passed over.
std::map<std::string, std::vector<std::string>> filesUnder(const std::string& folder) {
  // CAM.mp4 and cam.MP4 in two subfolders both land under "cam.mp4", as two candidates.
  std::map<std::string, std::vector<std::string>> byName;
  std::error_code ec;
  // A folder that can't be opened gives an end iterator and so an empty map: the offline sources
  // are then listed as missing, with no error. The loop uses increment with the code because ++
  // would throw.
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    // Kept apart from ec, so that an entry whose type can't be told doesn't end the walk; it is
    // then listed like a file.
    std::error_code kind;
    if (it->is_directory(kind)) continue;
    byName[lower(it->path().filename().string())].push_back(it->path().string());
  }
  return byName;
}

void clearFrames(const Server& s) {
  if (s.proj && s.proj->Services) s.proj->Services->ClearFrames();
}

}  // namespace

json RelinkJSON(const RelinkAnswer& answer) {
  json relinked = json::array();
  for (const auto& r : answer.relinked)
    relinked.push_back({{"src", r.src}, {"path", r.path}, {"changed", r.changed}});
  return {{"relinked", std::move(relinked)}, {"missing", answer.missing}};
}

bool IsOffline(const Server& s, const engine::Source& src) {
  if (src.imported) return !src.original.empty() && !exists(s.File(src.original));
  if (!src.compound.empty() || src.media.empty()) return false;
  const std::string& url = src.media.front().url;
  if (url.empty() || url.find("://") != std::string::npos) return false;
  return !exists(s.File(url));
}

json OfflineList(const Server& s) {
  json out = json::array();
  auto e = s.Engine();
  if (!e) return out;
  // Taking the first media for the path needs no check of its own: an offline source with an empty
  // original is one that is not imported, and IsOffline has already seen that its media list isn't
  // empty.
  for (const engine::Source& src : e->Project()->sources)
    if (IsOffline(s, src))
      out.push_back({{"src", src.id},
                     {"name", src.name},
                     {"path", src.original.empty() ? src.media.front().url : src.original}});
  return out;
}

// The id decides the mode: when it is given, the folder is ignored. The folder mode reports
// refused files in missing, so its answer can be a success with nothing relinked.
errs::Result<RelinkAnswer> RelinkSources(std::stop_token stop, const Server& s,
                                         const std::string& id, const std::string& path,
                                         const std::string& folder) {
  auto e = s.Engine();
  if (!e) return errs::Error(errs::Kind::refused, "no project is open");
  RelinkAnswer answer;
  if (!id.empty()) {
    // Held in a local because src points to a record found through it and is used until the relink
    // is done.
    const engine::Sources sources = e->Src();
    const engine::Source* src = sources.find(id);
    if (!src) return errs::Error(errs::Kind::notFound, "no source " + id);
    auto done = relinkOne(stop, *e, *src, path);
    if (!done) return done.error();
    answer.relinked.push_back(std::move(*done));
    clearFrames(s);
    return answer;
  }
  if (folder.empty())
    return errs::Error(errs::Kind::invalid, "relink needs src and path, or a folder");
  // The tree is walked once for the whole list; stamps are taken later, only for files whose names
  // match.
  const auto byName = filesUnder(folder);
  // A copy: the engine may change its list meanwhile.
  const std::vector<engine::Source> sources = e->Project()->sources;
  for (const engine::Source& src : sources) {
    if (!IsOffline(s, src)) continue;
    auto found = byName.find(lower(fs::path(src.original).filename().string()));
    // A source that was not imported can be offline with an empty original; there is no name to
    // look for, so it goes to missing.
    if (found == byName.end() || src.original.empty()) {
      answer.missing.push_back(src.id);
      continue;
    }
    const auto& candidates = found->second;
    // The first file met stands unless a later one has the recorded size; if several later ones
    // do, the last is taken. Without a recorded stamp the first is used.
    std::string pick = candidates.front();
    if (!src.stamp.empty())
      for (size_t i = 1; i < candidates.size(); ++i)
        if (ops::SameSize(src.stamp, project::StampOf(candidates[i]))) pick = candidates[i];
    // A refusal here, such as a picture of another size, doesn't undo the sources relinked before
    // it. The token is copied, as the next round needs it again.
    auto done = relinkOne(stop, *e, src, pick);
    if (done)
      answer.relinked.push_back(std::move(*done));
    else
      answer.missing.push_back(src.id);
  }
  clearFrames(s);
  return answer;
}

namespace {

void offlineRoute(const Server& s, server::Response& res, server::Request&) {
  server::WriteJSON(res, OfflineList(s));
}

void relinkRoute(const Server& s, server::Response& res, server::Request& req) {
  auto body = server::ReadBody(req);
  if (!body) return server::Fail(res, 400, body.error().message());
  // A missing key, a value that is no text and a body that is no object all read as empty, which
  // RelinkSources takes as not given. So {} is answered with "relink needs src and path, or a
  // folder".
  auto text = [&](const char* key) {
    const json& v = body->is_object() ? body->value(key, json()) : json();
    return v.is_string() ? v.get<std::string>() : std::string();
  };
  // A named local, so that it outlives the call that uses its token; the token goes down to the
  // ffprobe run in sameShape.
  server::HangUpWatch watch(req);
  auto done = RelinkSources(watch.Token(), s, text("src"), text("path"), text("folder"));
  if (!done)
    return server::Fail(res, done.error().kind() == errs::Kind::notFound ? 404 : 400,
                        done.error().message());
  server::WriteJSON(res, RelinkJSON(*done));
}

}  // namespace

void RelinkModule(const Server& s, server::Mux& mux) {
  // The Server is captured by value, in the handler too, since the handlers are called after
  // RelinkModule has returned and its reference may be gone.
  auto bind =
      [s](void (*route)(const Server&, server::Response&, server::Request&)) -> server::Handler {
    return [s, route](server::Response& res, server::Request& req) { route(s, res, req); };
  };
  mux.Handle("GET /api/sources/offline", server::need(s, bind(offlineRoute)));
  mux.Handle("POST /api/sources/relink", server::need(s, bind(relinkRoute)));
}

}  // namespace tulvo::oprun
