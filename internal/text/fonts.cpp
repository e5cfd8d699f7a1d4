/*
 * Turns a title's font id into a parsed face. A "user:" id is tried in the font scan first; what
 * that does not answer goes to the table of embedded ids, and an unknown id ends at an Inter face.
 * Embedded faces stay in one map under a mutex once parsed, while found fonts are cached by the
 * scan itself.
 */
#include "internal/text/fonts.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "internal/text/fonts_data.h"
#include "internal/text/fonts_found.h"

namespace tulvo::text {
namespace {

struct Embedded {
  std::string_view id, file;
};

// The embedded faces' ids, as the timeline model offers them, and files.
constexpr Embedded kEmbedded[] = {
    {"inter-regular", "Inter-Regular.ttf"},
    {"inter-medium", "Inter-Medium.ttf"},
    {"inter-semibold", "Inter-SemiBold.ttf"},
    {"inter-bold", "Inter-Bold.ttf"},
    {"inter-black", "Inter-Black.ttf"},
    {"montserrat-semibold", "Montserrat-SemiBold.ttf"},
    {"montserrat-bold", "Montserrat-Bold.ttf"},
    {"montserrat-extrabold", "Montserrat-ExtraBold.ttf"},
    {"montserrat-black", "Montserrat-Black.ttf"},
    {"poppins-medium", "Poppins-Medium.ttf"},
    {"poppins-bold", "Poppins-Bold.ttf"},
    {"poppins-extrabold", "Poppins-ExtraBold.ttf"},
    {"poppins-black", "Poppins-Black.ttf"},
    {"anton", "Anton-Regular.ttf"},
    {"bebas-neue", "BebasNeue-Regular.ttf"},
    {"archivo-black", "ArchivoBlack-Regular.ttf"},
    {"bangers", "Bangers-Regular.ttf"},
    {"luckiest-guy", "LuckiestGuy-Regular.ttf"},
    {"permanent-marker", "PermanentMarker-Regular.ttf"},
    {"dm-serif", "DMSerifDisplay-Regular.ttf"},
    {"dm-serif-italic", "DMSerifDisplay-Italic.ttf"},
    {"instrument-serif", "InstrumentSerif-Regular.ttf"},
    {"instrument-serif-italic", "InstrumentSerif-Italic.ttf"},
    {"jetbrains-mono-bold", "JetBrainsMono-Bold.ttf"},
    {"unbounded-black", "Unbounded-Black.ttf"},
    {"big-shoulders-black", "BigShouldersDisplay-Black.ttf"},
    {"barlow-condensed-italic", "BarlowCondensed-ExtraBoldItalic.ttf"},
    {"space-grotesk-bold", "SpaceGrotesk-Bold.ttf"},
};

const Embedded* embeddedOf(std::string_view id) {
  for (const auto& e : kEmbedded)
    if (e.id == id) return &e;
  return nullptr;
}

std::mutex faceMu;
// The keys are views, so they must point at the ids in kEmbedded, which live as long as the
// program, and not at a caller's string.
std::map<std::string_view, FaceRef> faces;  // by id, under faceMu

}  // namespace

errs::Result<FaceRef> FaceOf(std::string_view id, bool bold) {
  if (id.size() >= 5 && id.starts_with("user:")) {
    // A found font returns before faceMu is taken, so a slow folder scan does not hold up embedded
    // faces.
    if (FaceRef found = UserFace(id)) return found;
  }
  const Embedded* face = embeddedOf(id);
  // "user:gone" with bold set becomes inter-bold and shares that face's cache entry.
  if (!face) face = embeddedOf(bold ? "inter-bold" : "inter-semibold");
  // Held through the parse, so threads asking for the same new face parse it once.
  std::lock_guard lock(faceMu);
  if (auto cached = faces.find(face->id); cached != faces.end()) return cached->second;
  auto bytes = FontFile(face->file);
  if (!bytes) return bytes.error();
  auto parsed = ParseFace(std::make_shared<const std::string>(*bytes), 0);
  // A failure is not cached; the next call parses again.
  if (!parsed) return errs::Error("read", std::string(face->file), parsed.error());
  faces.emplace(face->id, *parsed);
  return *parsed;
}

std::vector<std::string> FontFileNames() {
  std::vector<std::string> names;
  for (const auto& file : embeddedFonts()) names.emplace_back(file.name);
  std::sort(names.begin(), names.end());
  return names;
}

errs::Result<std::string_view> FontFile(std::string_view name) {
  for (const auto& file : embeddedFonts())
    if (file.name == name) return file.bytes;
  return errs::Error(errs::Kind::notFound, "no embedded font file " + std::string(name));
}

}  // namespace tulvo::text
