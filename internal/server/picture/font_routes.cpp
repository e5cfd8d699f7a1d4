/*
 * Lists the fonts a title may use and brings font files into the open project. The list and the
 * import are plain functions, each with a thin HTTP handler that turns its result into JSON or an
 * error reply. An import resolves the path, parses the file, copies it into the Fonts folder, then
 * rescans and keeps only the faces found in that copy.
 */
#include "internal/server/picture/font_routes.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "internal/engine/model/vocab.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/server/host/adapters.h"
#include "internal/server/http/reply.h"
#include "internal/text/face.h"

namespace tulvo::picture {

namespace fs = std::filesystem;
using server::Request;
using server::Response;

namespace {

struct importAsked {
  std::string path;
  static constexpr auto fields() { return std::tuple{jsonform::field("path", &importAsked::path)}; }
};

struct imported {
  std::vector<text::FoundFont> fonts;
  static constexpr auto fields() { return std::tuple{jsonform::field("fonts", &imported::fonts)}; }
};

// Sets no error kind, so ImportFont answers such a failure with its fallback status, 500.
errs::Error copyFailed(const errs::Error& why) {
  return errs::Error(fmt::format("the font could not be copied: {}", why.message()));
}

}  // namespace

FontLists FontList(bool fresh) {
  FontLists out;
  for (const auto& [id, note] : engine::Fonts()) out.builtin.push_back({id, note});
  out.found = text::ListFonts(fresh);
  return out;
}

errs::Result<std::vector<text::FoundFont>> AddFont(const server::Server& s,
                                                   const std::string& path) {
  // Without a project there is no Fonts folder to bring it into.
  if (!s.Engine()) return errs::Error(errs::Kind::refused, "no project is open");
  const std::string from = s.File(path);
  // Parsing comes before the folder is made, so a refused file does not even leave an empty Fonts
  // folder.
  if (from.empty() || text::ReadFaces(from).empty())
    return errs::Error(errs::Kind::invalid, "that isn't a TrueType or OpenType font file");

  const fs::path into = fs::path(s.Dir()) / "Fonts";
  if (auto made = safefile::MakeDirs(into.string(), 0755); !made) return made.error();
  auto bytes = safefile::Read(from, text::kFontFileLimit);
  if (!bytes) return copyFailed(bytes.error());
  // Only the last part of the path is kept, so the copy lies directly in Fonts wherever it came
  // from.
  const fs::path name = fs::path(from).filename();
  if (auto wrote = safefile::Write((into / name).string(), *bytes, 0644); !wrote)
    return copyFailed(wrote.error());

  std::vector<text::FoundFont> fonts;
  // The new scan is needed because a kept one would not know the copy yet.
  for (text::FoundFont& f : text::ListFonts(true)) {
    const fs::path at(f.path);
    std::error_code ec;
    // Folders are compared as files on disk, so a project reached through a symlink still matches.
    // No match leaves the list empty, which is still a success.
    if (f.in_project && at.filename() == name && fs::equivalent(at.parent_path(), into, ec))
      fonts.push_back(std::move(f));
  }
  return fonts;
}

void Fonts(Response& res, Request& req) {
  // A bare fresh= has an empty value and counts as not asked for.
  server::WriteJSON(res, FontList(!req.Query("fresh").empty()));
}

void ImportFont(const server::Server& s, Response& res, Request& req) {
  importAsked asked;
  if (auto read = server::ReadJSON(req, asked); !read)
    return server::Fail(res, 400, read.error().message());
  auto fonts = AddFont(s, asked.path);
  if (!fonts) return server::FailFor(res, fonts.error(), 500);
  server::WriteJSON(res, imported{std::move(*fonts)});
}

void FontListModule(const server::Server& s, server::Mux& mux) {
  mux.Handle("GET /api/fonts", server::need(s, Fonts));
}

void FontImportModule(const server::Server& s, server::Mux& mux) {
  // The handler outlives this call, so it captures its own copy of s rather than the reference.
  mux.Handle("POST /api/fonts", server::need(s, [s](Response& res, Request& req) {
               ImportFont(s, res, req);
             }));
}

}  // namespace tulvo::picture
