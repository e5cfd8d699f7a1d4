/*
 * Makes a timeline's bytes in the asked kind and puts them in a file, giving back the path
 * written. The route decodes the body and settles whether a file may be replaced; the shared
 * export function then finds the timeline, makes the bytes, settles the name and writes, in that
 * order, so a refused kind or track touches no file. A caller's path is used as the target, while
 * an export without one first claims a free name in the downloads folder and then writes over its
 * own claim. Errors carry a kind, which the route turns into the answer's status.
 */
#include "internal/server/exchange/export.h"

#include <filesystem>
#include <system_error>

#include "internal/engine/session/engine.h"
#include "internal/interchange/edl_write.h"
#include "internal/jsonform/record.h"
#include "internal/safefile/whole_path.h"
#include "internal/safefile/write.h"
#include "internal/server/exchange/export_files.h"
#include "internal/server/exchange/timeline_bytes.h"
#include "internal/server/http/reply.h"
#include "internal/server/jobs/asker.h"
#include "internal/textfmt/ascii_name.h"

namespace tulvo::exchange {

namespace {

using errs::Kind;

// The adapter script that makes AAF files, where the Python client folder
// keeps it.
bool aafScriptThere(const std::string& client) {
  // Without this an empty folder name would make the lookups below start at the root of the disk,
  // at /tulvo/aafio.py.
  if (client.empty()) return false;
  // With an error code the lookups do not throw; one that fails counts as no script there.
  std::error_code ec;
  return std::filesystem::is_regular_file(client + "/tulvo/aafio.py", ec) ||
         std::filesystem::is_regular_file(client + "/aafio.py", ec);
}

errs::Result<std::string> aafBytes(const server::Server& s) {
  if (s.host->Python.empty())
    return errs::Error(Kind::invalid,
                       "AAF needs Python 3 with opentimelineio and otio-aaf-adapter, and the "
                       "editor has no Python here");
  if (!aafScriptThere(s.host->Client))
    return errs::Error(Kind::invalid, "the AAF script is missing from the editor's python folder");
  return errs::Error(Kind::invalid, "AAF: running the adapter is not built here yet");
}

}  // namespace

errs::Status Writable(const server::Server& s, const std::string& kind) {
  // Only AAF depends on what this machine has. Any other kind passes here, even an unknown one,
  // which bytesOf refuses when the export runs.
  if (kind == "aaf")
    if (auto bytes = aafBytes(s); !bytes) return bytes.error();
  return {};
}

namespace {

errs::Result<std::string> bytesOf(const server::Server& s, const engine::Timeline& t,
                                  const std::string& kind, const std::string& track) {
  // Kinds match exactly, so "OTIO" or an empty kind falls through to the error at the end.
  if (kind == "otio") return OtioBytes(s, t);
  if (kind == "fcpxml") return FcpxmlBytes(s, t);
  if (kind == "edl") {
    if (!track.empty()) {
      bool has = false;
      for (const auto& tr : t.tracks) has = has || tr.id == track;
      if (!has) return errs::Error(Kind::invalid, "no track " + track);
    }
    return interchange::EdlText(s.Engine()->Src(), t, track);
  }
  if (kind == "aaf") return aafBytes(s);
  return errs::Error(Kind::invalid, "kind is otio, fcpxml, edl or aaf");
}

// Whether the last element of the path names an extension.
bool hasExtension(const std::string& path) {
  // Only dots after the last slash count: in /out.d/cut the search starts at "cut" and finds none,
  // while cut.final has one. A name that starts with a dot counts as having an extension too.
  const auto slash = path.rfind('/');
  return path.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
}

// A key the body leaves out keeps its empty string: no path means the downloads folder, no track
// means no track check, and no kind is refused by bytesOf.
struct ExportBody {
  std::string kind, path, track;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("kind", &ExportBody::kind), field("path", &ExportBody::path),
                      field("track", &ExportBody::track)};
  }
};

struct Written {
  std::string path;
  static constexpr auto fields() { return std::tuple{jsonform::field("path", &Written::path)}; }
};

// Called after the bytes are in place, so a failed export is not counted. Without a host it does
// nothing.
void exported(const server::Server& s, const std::string& kind) {
  if (s.host) s.host->Near.Telemetry.Send("export_done", {{"kind", kind}});
}

}  // namespace

errs::Result<std::string> ExportTimeline(const server::Server& s, const std::string& id,
                                         const std::string& kind, const std::string& path,
                                         const std::string& track, bool replace) {
  auto e = s.Engine();
  // A server with no engine answers like an unknown id, as not found.
  auto live = e ? e->Get(id) : std::nullopt;
  if (!live) return errs::Error(Kind::notFound, "no such timeline");
  // The bytes come first: a path refused below still saw them made.
  auto bytes = bytesOf(s, *live->timeline, kind, track);
  if (!bytes) return bytes.error();

  if (!path.empty()) {
    if (!path.starts_with('/'))
      return errs::Error(Kind::invalid,
                         "the path must be a full one, such as /Volumes/Out/cut.mov");
    if (auto whole = safefile::WholePath(path); !whole) return whole.error();
    // The extension goes on before the write, so the check for an existing file sees the final
    // name: /out/cut as an EDL is tested as /out/cut.edl.
    const std::string to = hasExtension(path) ? path : path + "." + kind;
    if (auto st = WriteExport(to, *bytes, replace); !st) return st.error();
    exported(s, kind);
    return to;
  }

  const std::string folder = DownloadsFolder(s);
  // Claiming a name does not create folders, so the folder has to exist first. A caller's own path
  // gets no such help: a missing folder there fails the write.
  if (auto st = safefile::MakeDirs(folder, 0755); !st)
    return errs::Error(Kind::io, st.error().message());
  // A slash left in the name would point into another folder. "a/b: c" becomes "a-b- c".
  std::string base = textfmt::CleanName(live->timeline->name);
  // A name of blanks alone must not make a hidden ".otio".
  if (base.empty()) base = "timeline";
  // From here an empty file holds the name on disk, so a failure below has to take it away again.
  auto claimed = ClaimFree(folder, base, kind);
  if (!claimed) return claimed.error();
  // The claimed name is ours alone, so writing over it replaces nobody's file.
  if (auto st = WriteExport(*claimed, *bytes, true); !st) {
    // The error code keeps a failed removal from throwing, and the caller gets the write's own
    // error.
    std::error_code ec;
    std::filesystem::remove(*claimed, ec);
    return st.error();
  }
  exported(s, kind);
  return *claimed;
}

void Export(const server::Server& s, server::Response& res, server::Request& req) {
  ExportBody body;
  if (auto st = server::ReadJSON(req, body); !st)
    return server::Fail(res, 400, "bad request: " + st.error().message());
  // The right to replace comes from who is asking, not from a field of the body.
  const bool replace = jobs::AskerOf(req) == jobs::Asker::app;
  auto written = ExportTimeline(s, std::string(req.PathValue("id")), body.kind, body.path,
                                body.track, replace);
  if (!written)
    return server::Fail(res, server::StatusOf(written.error().kind()), written.error().message());
  server::WriteJSON(res, Written{*written});
}

}  // namespace tulvo::exchange
