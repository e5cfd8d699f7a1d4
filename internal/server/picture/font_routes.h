// The fonts a title may use, over HTTP and for the ops: the editor's own
// faces and those found on the machine and in the open projects, and a
// font file brought into the project's Fonts folder.
#pragma once

#include <string>
#include <vector>

#include "internal/errs/error.h"
#include "internal/jsonform/record.h"
#include "internal/server/host/host.h"
#include "internal/server/http/mux.h"
#include "internal/server/http/request.h"
#include "internal/text/fonts_found.h"

namespace tulvo::picture {

// One of the editor's own title faces.
struct BuiltinFont {
  std::string id;
  std::string note;
  static constexpr auto fields() {
    using namespace tulvo::jsonform;
    return std::tuple{field("id", &BuiltinFont::id), field("note", &BuiltinFont::note)};
  }
};

struct FontLists {
  std::vector<BuiltinFont> builtin;  // by id
  std::vector<text::FoundFont> found;
  static constexpr auto fields() {
    using namespace tulvo::jsonform;
    return std::tuple{field("builtin", &FontLists::builtin), field("found", &FontLists::found)};
  }
};

// The built-in faces and the found fonts, from a new scan when fresh.
FontLists FontList(bool fresh);

// Copies the font file at path (relative paths lie in the project folder)
// into the project's Fonts folder under its own name and answers the faces
// the scan then finds in that copy. A file that does not parse as a font is
// refused (invalid) and nothing is copied.
errs::Result<std::vector<text::FoundFont>> AddFont(const server::Server& s,
                                                   const std::string& path);

// GET /api/fonts?fresh=…: FontList, a new scan for any fresh value.
void Fonts(server::Response& res, server::Request& req);

// POST /api/fonts {"path": …}: AddFont, answered as {"fonts": […]}.
void ImportFont(const server::Server& s, server::Response& res, server::Request& req);

// The two routes, which need an open project; the route table keeps them
// apart.
void FontListModule(const server::Server& s, server::Mux& mux);
void FontImportModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::picture
