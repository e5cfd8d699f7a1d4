/*
 * Answers the media operations: each runner reads its arguments from the call, hands the work to a
 * helper and returns either a JSON result, sometimes with a note, or an error. mediaSourceRunners
 * ties the runners to their operation names, and callers reach them through that table. The word
 * search behind media.find is not fixed here: it sits in one slot shared by the whole process,
 * which has to be filled before that operation can answer.
 */
#include "internal/server/oprun/media_runners.h"

#include <filesystem>
#include <stop_token>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "internal/colour/inputs.h"
#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/server/oprun/project_paths.h"
#include "internal/server/oprun/relink.h"
#include "internal/server/oprun/subtitles.h"
#include "internal/server/picture/font_routes.h"
#include "internal/server/picture/lut_file.h"
#include "internal/server/projects/imports.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::oprun {

namespace fs = std::filesystem;
using nlohmann::json;
using server::OpCall;
using server::OpOut;

errs::Result<OpOut> RunMediaRelink(OpCall& c) {
  // A new path must be a full one; a folder is searched where the gate
  // judged it to be. Relinking reads names and headers and runs to its end.
  auto done = RelinkSources(std::stop_token(), c.Srv, c.Str("src"), c.Str("path"),
                            inProject(c.Srv, c.Str("folder")));
  if (!done) return done.error();
  OpOut out;
  out.Result = RelinkJSON(*done);
  return out;
}

namespace {

// From the last dot to the end, unless a folder separator follows it.
std::string extensionOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  // The last dot of "looks.cube/warm" belongs to the folder, so the result is empty and not
  // ".cube/warm". A backslash counts as a separator on every platform.
  if (dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos) return "";
  return textfmt::Lower(path.substr(dot));
}

}  // namespace

errs::Result<OpOut> RunLutImport(OpCall& c) {
  const std::string path = c.Str("path");
  const std::string ext = extensionOf(path);
  if (ext != ".cube" && ext != ".3dl")
    return errs::Error(errs::Kind::invalid, "a LUT is a .cube or .3dl file");
  const std::string from = inProject(c.Srv, path);
  // The parsed table is used only as a check and then dropped. A file that does not parse is
  // refused before the LUTs folder is made.
  if (auto cube = picture::LoadCube(from); !cube) return cube.error();

  const fs::path into = fs::path(c.Srv.Dir()) / "LUTs";
  if (auto st = safefile::MakeDirs(into.string(), 0755); !st) return st.error();
  auto bytes = safefile::Read(from);
  if (!bytes) return bytes.error();
  // Only the last part of the path is kept, with its case: "grades/Look.CUBE" is stored and
  // returned as "Look.CUBE".
  const std::string name = fs::path(path).filename().string();
  if (auto st = safefile::Write((into / name).string(), *bytes, 0644); !st) return st.error();
  OpOut out;
  out.Result = {{"lut", name}};
  out.Note = "grade.lut takes it by this name";
  return out;
}

errs::Result<OpOut> RunFontImport(OpCall& c) {
  auto fonts = picture::AddFont(c.Srv, c.Str("path"));
  if (!fonts) return fonts.error();
  OpOut out;
  // toJSON gives text, so it is parsed again to nest the fonts as a list and not as one quoted
  // string.
  out.Result = {{"fonts", json::parse(jsonform::toJSON(*fonts))}};
  return out;
}

namespace {

errs::Result<OpOut> runFonts(OpCall& c) {
  OpOut out;
  out.Result = json::parse(jsonform::toJSON(picture::FontList(c.Flag("fresh"))));
  return out;
}

errs::Result<OpOut> runMediaFind(OpCall& c) {
  // Calling an empty std::function throws, so an unfilled slot is turned into an error first.
  if (!FindSourcesSlot())
    return errs::Error(errs::Kind::internal, "media.find has nothing to run it here");
  OpOut out;
  out.Result = FindSourcesSlot()(c.Srv, c.Str("q"), c.Int("limit", 20));
  // Imports are looked up only with a project and its engine there. They add a note and leave the
  // hits as they are.
  if (c.Srv.proj && c.Srv.Engine())
    if (auto going = projects::ImportsOf(c.Srv).Going(); !going.empty())
      out.Note =
          "Still being imported, so not listed yet: " + fmt::format("{}", fmt::join(going, ", "));
  return out;
}

errs::Result<OpOut> runMediaColour(OpCall& c) {
  auto e = c.Srv.Engine();
  if (!e) return errs::Error(errs::Kind::refused, "no project is open");
  const std::vector<std::string> srcs = c.Strs("srcs");
  const std::string input = c.Str("input");
  // Empty: the source goes back to the colour its file says.
  if (!input.empty() && !colour::Valid(input))
    return errs::Error(errs::Kind::invalid, "no input colour " + input);
  const engine::Sources sources = e->Src();
  // All ids are checked before SetColour runs, so one unknown id leaves the known ones unchanged.
  for (const std::string& id : srcs)
    if (!sources.find(id))
      return errs::Hinted(errs::Error(errs::Kind::notFound, "no source " + id),
                          "inspect what=sources lists them");
  if (auto st = e->SetColour(srcs, input); !st) return st.error();
  OpOut out;
  out.Result = {{"srcs", srcs}, {"input", input}};
  if (e->Project()->working != "acescct")
    out.Result["note"] =
        "the project works in Rec.709, which shows every source as it is: project.set "
        "working=acescct brings them in from their colour";
  return out;
}

}  // namespace

SourceFinder& FindSourcesSlot() {
  // Built on the first call, so code that fills it during static initialisation finds it ready.
  static SourceFinder slot;
  return slot;
}

std::map<std::string, server::OpRunner, std::less<>> mediaSourceRunners() {
  return {{"media.relink", RunMediaRelink},  {"media.lut_import", RunLutImport},
          {"media.fonts", runFonts},         {"media.font_import", RunFontImport},
          {"media.subtitles", RunSubtitles}, {"media.colour", runMediaColour},
          {"media.find", runMediaFind}};
}

}  // namespace tulvo::oprun
