/*
 * Loads font files and gives each face a HarfBuzz side for names, metrics and shaping and a
 * FreeType side for drawing. ReadFaces shares one copy of the file's bytes among its faces and
 * calls ParseFace for each index, which has FreeType accept the bytes before HarfBuzz wraps them.
 * Neither library copies the bytes, so ownership of that string runs through the whole file.
 */
#include "internal/text/face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include <fmt/format.h>

#include "internal/safefile/read.h"

namespace tulvo::text {
namespace {

std::mutex& ftMu() {
  static std::mutex mu;
  return mu;
}

// Made once, under ftMu, and never freed: faces outlive any static order.
FT_Library ftLibrary() {
  // A failed start is remembered too: the initialiser runs once, so later calls get the same null.
  static FT_Library lib = [] {
    FT_Library made = nullptr;
    if (FT_Init_FreeType(&made) != 0) made = nullptr;
    return made;
  }();
  return lib;
}

errs::Error ftError(std::string_view what, FT_Error code) {
  const char* text = FT_Error_String(code);
  // FreeType returns null here when built without its error texts, hence the numeric fallback.
  return errs::Error(
      errs::Kind::invalid,
      fmt::format("{}: {}", what, text ? text : fmt::format("FreeType error {}", code)));
}

// A FreeType face over the bytes, made under the lock.
errs::Result<RasterFace> openFace(const std::string& bytes, int index) {
  std::lock_guard lock(ftMu());
  FT_Library lib = ftLibrary();
  if (!lib) return errs::Error("FreeType could not start");
  FT_Face face = nullptr;
  // The face reads from bytes for as long as it lives, so whoever holds a RasterFace must keep the
  // string alive.
  FT_Error err = FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                    static_cast<FT_Long>(bytes.size()), index, &face);
  if (err != 0) return ftError("the font does not parse", err);
  return RasterFace(face);
}

// Name entry id in English when the font has it, else in the first
// language the font gives it in; empty when absent.
std::string nameEntry(hb_face_t* face, hb_ot_name_id_t id) {
  auto get = [&](hb_language_t lang) {
    unsigned size = hb_ot_name_get_utf8(face, id, lang, nullptr, nullptr);
    std::string text(size, '\0');
    if (size == 0) return text;
    // The first call gives the length without the terminator, and the second needs room for it.
    // For "Bold" size is 4, room goes in as 5 and comes back as 4.
    unsigned room = size + 1;
    std::string buf(room, '\0');
    hb_ot_name_get_utf8(face, id, lang, &room, buf.data());
    buf.resize(room);
    return buf;
  };
  std::string text = get(HB_LANGUAGE_INVALID);
  if (!text.empty()) return text;
  unsigned count = 0;
  const hb_ot_name_entry_t* entries = hb_ot_name_list_names(face, &count);
  for (unsigned i = 0; i < count; ++i) {
    if (entries[i].name_id != id) continue;
    text = get(entries[i].language);
    if (!text.empty()) return text;
  }
  return text;
}

void freeBytes(void* data) { delete static_cast<std::shared_ptr<const std::string>*>(data); }

}  // namespace

void HbFontFree::operator()(hb_font_t* font) const { hb_font_destroy(font); }

void FtFaceFree::operator()(FT_FaceRec_* face) const {
  // The mutex is not recursive, so a RasterFace must not be destroyed by code that already holds
  // ftMu.
  std::lock_guard lock(ftMu());
  FT_Done_Face(face);
}

Face::Face(std::shared_ptr<const std::string> file, int at, hb_face_t* hb)
    : bytes(std::move(file)), index(at), hb_(hb) {}

// This drops one reference; fonts made by At hold their own and stay usable.
Face::~Face() { hb_face_destroy(hb_); }

unsigned Face::Upem() const { return hb_face_get_upem(hb_); }

SizedFace Face::At(double px) const {
  SizedFace sized;
  sized.px = px;
  hb_font_t* font = hb_font_create(hb_);
  const int scale = static_cast<int>(std::lround(px * 64));
  hb_font_set_scale(font, scale, scale);
  // The scale has to be set before this, as HarfBuzz ignores setters on an immutable font.
  hb_font_make_immutable(font);
  hb_font_extents_t ext{};
  hb_font_get_h_extents(font, &ext);
  sized.ascent = ext.ascender / 64.0;
  // HarfBuzz gives the descender as negative below the baseline: -192 becomes 3 pixels.
  sized.descent = -ext.descender / 64.0;
  sized.gap = ext.line_gap / 64.0;
  sized.font.reset(font);
  return sized;
}

errs::Result<RasterFace> Face::Raster(double px) const {
  auto face = openFace(*bytes, index);
  if (!face) return face.error();
  // At 72 dots per inch a point is a pixel, so 12.5 px is passed as 800; the width of 0 means the
  // same as the height.
  FT_Error err =
      FT_Set_Char_Size(face->get(), 0, static_cast<FT_F26Dot6>(std::lround(px * 64)), 72, 72);
  if (err != 0) return ftError(fmt::format("the font cannot be sized at {} px", px), err);
  return face;
}

errs::Result<FaceRef> ParseFace(std::shared_ptr<const std::string> bytes, int index) {
  if (!bytes) return errs::Error(errs::Kind::invalid, "no font bytes");
  {
    // HarfBuzz makes an empty face from bytes it cannot use instead of failing, so the refusal has
    // to come from FreeType. The trial face is freed at the end of this block.
    auto checked = openFace(*bytes, index);
    if (!checked) return checked.error();
  }
  // The blob holds its own reference to the bytes, so fonts made from the
  // face may outlive it.
  auto* held = new std::shared_ptr<const std::string>(bytes);
  hb_blob_t* blob = hb_blob_create((*held)->data(), static_cast<unsigned>((*held)->size()),
                                   HB_MEMORY_MODE_READONLY, held, freeBytes);
  hb_face_t* hb = hb_face_create(blob, static_cast<unsigned>(index));
  // The HarfBuzz face keeps its own reference to the blob; when the last one goes, freeBytes
  // releases held.
  hb_blob_destroy(blob);
  hb_face_make_immutable(hb);
  auto face = std::make_shared<Face>(std::move(bytes), index, hb);
  face->family = nameEntry(hb, HB_OT_NAME_ID_FONT_FAMILY);
  face->style = nameEntry(hb, HB_OT_NAME_ID_FONT_SUBFAMILY);
  face->full = nameEntry(hb, HB_OT_NAME_ID_FULL_NAME);
  return FaceRef(std::move(face));
}

std::vector<FaceRef> ReadFaces(const std::string& path) {
  std::vector<FaceRef> faces;
  auto read = safefile::Read(path, kFontFileLimit);
  if (!read) return faces;
  auto bytes = std::make_shared<const std::string>(std::move(*read));
  std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : "";
  // Taking unsigned char matters, since tolower is undefined for negative values other than EOF.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  int count = 1;
  if (ext == ".ttc" || ext == ".otc") {
    // Index -1 asks FreeType only how many faces the collection holds.
    auto probe = openFace(*bytes, -1);
    if (!probe) return faces;
    count = static_cast<int>((*probe)->num_faces);
  }
  for (int i = 0; i < count; ++i) {
    // A refused face is skipped, so positions and indices can part: if face 1 of 3 fails, the
    // second entry has index 2.
    auto face = ParseFace(bytes, i);
    if (face) faces.push_back(std::move(*face));
  }
  return faces;
}

}  // namespace tulvo::text
