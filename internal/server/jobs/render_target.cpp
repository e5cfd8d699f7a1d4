/*
 * Decides whether a render may write to the place it was asked for, answering with an empty status
 * or one sentence of refusal. Three independent checks share outputsOf, which turns the asked path
 * into the one or two places the render would write. renderTarget guards records, sources and
 * existing files, ordinaryPlace turns away devices and system folders, and keptInProject holds a
 * render to the project folder. Locations are compared after resolved has followed their links,
 * while the sentences show the output's unresolved path. The checks create and lock nothing, so an
 * answer describes the disk at that moment.
 */
#include "internal/server/jobs/render_target.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "internal/deliver/encoders.h"
#include "internal/engine/session/engine.h"
#include "internal/server/jobs/render_paths.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::jobs {

namespace fs = std::filesystem;

namespace {

// The path with the links of what exists resolved, so a link can't lead a
// render onto a source.
std::string resolved(const std::string& path) {
  std::error_code ec;
  // weakly_canonical also takes a path whose last parts don't exist yet, which is the usual case
  // for a new render. When it fails, as on a loop of links, the path is only tidied as text.
  fs::path r = fs::weakly_canonical(path, ec);
  return ec ? fs::path(path).lexically_normal().string() : r.string();
}

// Whether the path is one of the files the project keeps its records in,
// or lies in one of their folders: the project file, the timelines with
// their history, snapshots and step logs, the proposals, the agent's
// threads, the lock and the queues' journals.
bool projectsOwn(const std::string& home, const std::string& path) {
  // Works on text alone, so both paths must come through resolved first. With home /p,
  // /p/timelines/a.mp4 becomes timelines/a.mp4, a path outside begins with "..", and /p itself
  // becomes ".", which matches no name below.
  const fs::path rel = fs::path(path).lexically_relative(home);
  if (rel.empty() || *rel.begin() == "..") return false;
  // Only the first part is compared: timelines/a/b is the project's own, renders/timelines/b is
  // not.
  for (const char* own : {"project.tulvo", ".editing", "timelines", "history", "snapshots", "log",
                          "proposals", "agent"})
    if (*rel.begin() == own) return true;
  return rel == "cache/jobs.json" || rel == "cache/imports.json";
}

// The switch has no default, so a compiler can warn when a new Asker lacks a case; the return
// after it also covers a value outside the enum.
const char* nameOf(Asker who) {
  switch (who) {
    case Asker::agent:
      return "an agent";
    case Asker::script:
      return "a script";
    case Asker::plugin:
      return "a plug-in";
    case Asker::app:
      break;
  }
  return "the app";
}

}  // namespace

std::string CaptionsBeside(const std::string& path, const std::string& kind) {
  const std::size_t slash = path.rfind('/');
  // A dot counts as an extension only after the last slash: /a.b/cut with "srt" gives
  // /a.b/cut.srt, and /a/cut.mov gives /a/cut.srt.
  const std::size_t dot = path.rfind('.');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExt ? path.substr(0, dot) : path) + "." + kind;
}

namespace {

// What a render writes: its file (a sequence's folder) and captions beside it.
std::vector<std::string> outputsOf(const std::string& path, bool seq, const std::string& captions) {
  // The render's own output must stay first, since renderTarget takes index 0 for the frames'
  // folder.
  std::vector<std::string> outputs{seq ? deliver::SeqOut(path).folder : path};
  if (!captions.empty()) outputs.push_back(CaptionsBeside(path, captions));
  return outputs;
}

}  // namespace

// Records and sources are checked before overwrite is looked at, so overwrite can't lift those
// refusals; it only skips the check for existing files.
errs::Status renderTarget(const server::Server& s, const std::shared_ptr<engine::Engine>& e,
                          const std::string& path, bool seq, const std::string& captions,
                          bool overwrite) {
  const std::vector<std::string> outputs = outputsOf(path, seq, captions);

  if (auto project = e ? e->Project() : nullptr) {
    const std::string home = resolved(e->Dir());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      const std::string real = resolved(outputs[i]);
      // Captions beside a sequence are still a plain file, so only the first output can be a
      // folder.
      const bool folder = seq && i == 0;
      if (projectsOwn(home, real))
        return errs::Error(fmt::format(
            "{} is one of the project's own files: a render never writes over them; pick another "
            "name",
            outputs[i]));
      for (const auto& src : project->sources) {
        std::vector<std::string> files{src.original};
        for (const auto& m : src.media) files.push_back(m.url);
        for (const std::string& f : files) {
          if (f.empty() || f.find("://") != std::string::npos) continue;
          const std::string full = s.File(f);
          if (full.empty()) continue;
          const std::string file = resolved(full);
          // A frames' folder is refused for a source lying in it as well: with /media/film.mkv as
          // a source, a sequence can't go into /media, whatever its frames are called.
          if (samePath(real, file) || (folder && within(file, real)))
            return errs::Error(fmt::format(
                "{} is the file of the source {}: a render never writes over it; pick another "
                "name",
                outputs[i], textfmt::Quote(src.name.empty() ? src.id : src.name)));
        }
      }
    }
  }

  if (overwrite) return {};
  for (const std::string& out : outputs) {
    std::error_code ec;
    const fs::file_status st = fs::status(out, ec);
    // A link leading nowhere is still something there.
    if (!fs::exists(st) && !fs::exists(fs::symlink_status(out, ec))) continue;
    if (fs::is_directory(st)) {
      // An iterator that starts at its end means an empty folder, which is free to use. A folder
      // that can't be listed sets ec and is refused like a full one.
      fs::directory_iterator entries(out, ec);
      if (!ec && entries == fs::directory_iterator()) continue;
      return errs::Error(fmt::format(
          "the folder {} already holds files: pick another name, or say overwrite to write over "
          "its frames",
          out));
    }
    return errs::Error(fmt::format(
        "there is already a file at {}: pick another name, or say overwrite to replace it", out));
  }
  return {};
}

errs::Status ordinaryPlace(const std::string& project, const std::string& path, bool seq,
                           const std::string& captions) {
  const std::vector<std::string> outputs = outputsOf(path, seq, captions);
  // HOME may be unset, relative or just "/". Only an absolute value longer than "/" is used below,
  // since a home of "/" would let every place under /var pass.
  const char* home = std::getenv("HOME");
  for (const std::string& out : outputs) {
    std::error_code ec;
    // status follows links, so a link to /dev/null is refused here as a device, under the link's
    // own name.
    const fs::file_status st = fs::status(out, ec);
    const char* kind = fs::is_character_file(st) || fs::is_block_file(st) ? "a device"
                       : fs::is_fifo(st)                                  ? "a pipe"
                       : fs::is_socket(st)                                ? "a socket"
                                                                          : nullptr;
    if (kind)
      return errs::Error(fmt::format(
          "{} is {}, not a file: a render writes only to files and folders; pick another name", out,
          kind));
    const fs::path real = resolved(out);
    auto it = real.begin();
    // The first part of an absolute path is the root and the second the top folder: /etc/x.mp4
    // splits into "/", "etc" and "x.mp4". A path without a second part has no top folder to judge.
    if (it == real.end() || ++it == real.end()) continue;
    const std::string top = it->string();
    bool system = top == "dev" || top == "proc" || top == "sys" || top == "etc" || top == "usr" ||
                  top == "bin" || top == "sbin" || top == "boot" || top.starts_with("lib");
    // What the artist keeps under /var (a home folder there, the project)
    // is theirs.
    if (top == "var")
      system = !within(real, "/var/tmp") && !within(real, resolved(project)) &&
               !(home && home[0] == '/' && home[1] != '\0' && within(real, resolved(home)));
    if (system)
      return errs::Error(
          fmt::format("{} is inside the system folder /{}: a render never writes there; pick a "
                      "folder of your own",
                      out, top));
  }
  return {};
}

// who only fills in the sentence. The app would be held to the same folders, so it's the caller
// who decides whom to check.
errs::Status keptInProject(const std::string& project, const std::string& path, bool seq,
                           const std::string& captions, bool overwrite, Asker who) {
  const std::string renders = project + "/renders";
  // The renders folder is resolved too. If it were a link out of the project, outputs in it would
  // fail the first test below.
  const std::string home = resolved(project), own = resolved(renders);
  const std::vector<std::string> outputs = outputsOf(path, seq, captions);
  for (const std::string& out : outputs) {
    const std::string real = resolved(out);
    if (!within(real, home))
      return errs::Error(fmt::format(
          "{} is outside the project: a render {} asks for writes only inside the project folder "
          "{}, such as its renders folder {}; the artist can render elsewhere",
          out, nameOf(who), project, renders));
    // A new file may go anywhere in the project as far as this check goes; only replacing is
    // narrowed to the renders folder.
    if (overwrite && !within(real, own))
      return errs::Error(fmt::format(
          "{} is outside the renders folder {}: a render {} asks for replaces files only there; "
          "pick another name in the project folder {}, or render into {}",
          out, renders, nameOf(who), project, renders));
  }
  return {};
}

}  // namespace tulvo::jobs
