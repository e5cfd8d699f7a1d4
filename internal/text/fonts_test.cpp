/*
 * Checks the embedded fonts against the manifest in the source tree, then how names and ids
 * resolve to faces. The manifest rows drive the first two tests: one compares each font's bytes,
 * names and id with its row, the other looks for the licence text beside the fonts in both the
 * source and the build folder. The last two tests use fixed cases instead, for names FontFile must
 * refuse and for the face FaceOf picks when an id is empty, unknown or found in a project folder.
 */
#include "internal/text/fonts.h"

#include <hb-ot.h>
#include <hb.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/model/vocab.h"
#include "internal/testdir/testdir.h"
#include "internal/text/fonts_found.h"
#include "internal/text/fonts_test.h"

namespace tulvo::text {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// The fields stand in the manifest's column order, since manifest() fills them by position; a
// column moved there has to move here too.
struct Row {
  std::string id, file, family, style, package, version, face, subsets, licence, sha256;
};

// A file that cannot be opened gives no rows rather than an error; the row count asserted in the
// first test then fails.
std::vector<Row> manifest() {
  std::ifstream in(std::string(TULVO_SOURCE_DIR) + "/internal/text/fonts/manifest.tsv");
  std::vector<Row> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("#") || line.starts_with("id\t")) continue;
    std::vector<std::string> cells;
    std::istringstream split(line);
    // getline yields no cell after a final tab, so a row whose last column is empty counts 9 cells
    // and is reported below.
    for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
    if (cells.size() != 10) {
      // ADD_FAILURE marks the test failed without returning, so the remaining rows are still read.
      ADD_FAILURE() << "a manifest row of " << cells.size() << " columns: " << line;
      continue;
    }
    rows.push_back({cells[0], cells[1], cells[2], cells[3], cells[4], cells[5], cells[6], cells[7],
                    cells[8], cells[9]});
  }
  return rows;
}

std::string sha256(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  std::string hex;
  // Two lowercase digits a byte, zero-padded (10 gives "0a"), make 64 characters; the comparison
  // with the manifest is case-sensitive.
  for (unsigned i = 0; i < size; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

// A missing file reads as an empty string, so callers have to check for emptiness themselves.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The typographic name (16 or 17) of the face, else the plain one (1 or 2).
std::string typographic(const Face& face, hb_ot_name_id_t id, hb_ot_name_id_t plain) {
  for (hb_ot_name_id_t name : {id, plain}) {
    // HarfBuzz takes the buffer's capacity in size and writes the stored length back, so it is set
    // afresh for each name tried.
    unsigned size = 256;
    char buf[256];
    if (hb_ot_name_get_utf8(face.Hb(), name, HB_LANGUAGE_INVALID, &size, buf) > 0)
      return std::string(buf, size);
  }
  return "";
}

TEST(EmbeddedFonts, EveryFaceIsTheManifestsAndParsesUnderItsNames) {
  const auto rows = manifest();
  // Adding or removing a face in the manifest means changing this count as well.
  ASSERT_EQ(rows.size(), 28u);
  std::vector<std::string> files;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    files.push_back(row.file);
    auto bytes = FontFile(row.file);
    ASSERT_TRUE(bytes.ok()) << bytes.error().message();
    EXPECT_EQ(sha256(*bytes), row.sha256) << "make fonts writes the manifest again";

    auto face = FaceOf(row.id, false);
    ASSERT_TRUE(face.ok()) << face.error().message();
    EXPECT_EQ(*(*face)->bytes, *bytes) << "the id draws its own file";
    const std::string family =
        typographic(**face, HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY, HB_OT_NAME_ID_FONT_FAMILY);
    const std::string style =
        typographic(**face, HB_OT_NAME_ID_TYPOGRAPHIC_SUBFAMILY, HB_OT_NAME_ID_FONT_SUBFAMILY);
    EXPECT_EQ(family, row.family);
    EXPECT_EQ(style, row.style);
    // The id's words are the names', run together ("inter-semibold" in
    // "Inter Semi Bold"), and an italic id names an italic face.
    std::string named = fontSlug(family + " " + style);
    std::erase(named, '-');
    std::istringstream words(row.id);
    for (std::string word; std::getline(words, word, '-');) EXPECT_THAT(named, HasSubstr(word));
    EXPECT_EQ(row.id.find("italic") != std::string::npos,
              named.find("italic") != std::string::npos);

    if (row.subsets.find("vietnamese") != std::string::npos) {
      SizedFace at = (*face)->At(32);
      for (hb_codepoint_t c : {0x1EBFu, 0x1EA1u, 0x1EC7u}) {  // ế ạ ệ
        hb_codepoint_t glyph = 0;
        // Glyph 0 is the font's "missing" glyph, so a character mapped to it counts as absent.
        EXPECT_TRUE(hb_font_get_nominal_glyph(at.font.get(), c, &glyph) && glyph != 0) << c;
      }
    }
  }
  // ElementsAreArray compares in order, so FontFileNames has to list the files in ascending byte
  // order, with none extra or missing.
  std::sort(files.begin(), files.end());
  EXPECT_THAT(FontFileNames(), ElementsAreArray(files));
  // The ids the timeline model offers titles.
  std::vector<std::string> offered, ids;
  for (const auto& [id, doc] : engine::Fonts()) offered.push_back(id);
  for (const auto& row : rows) ids.push_back(row.id);
  EXPECT_THAT(ids, ::testing::UnorderedElementsAreArray(offered));
}

TEST(EmbeddedFonts, EachPackagesLicenceIsBesideItsFacesInTheSourceAndTheBuild) {
  for (const auto& row : manifest()) {
    SCOPED_TRACE(row.id);
    std::string name = row.package;
    // The package name becomes a flat file name: "@a/b" turns into "a-b.LICENSE".
    std::erase(name, '@');
    std::replace(name.begin(), name.end(), '/', '-');
    name += ".LICENSE";
    const std::string source =
        slurp(std::string(TULVO_SOURCE_DIR) + "/internal/text/fonts/" + name);
    EXPECT_EQ(source, slurp(std::string(TULVO_FONT_DIR) + "/" + name));
    EXPECT_TRUE(fs::exists(std::string(TULVO_FONT_DIR) + "/" + row.file));
    if (row.licence.find("OFL-1.1") != std::string::npos) {
      EXPECT_THAT(source, HasSubstr("Open Font License"));
    }
    if (row.licence.find("Apache-2.0") != std::string::npos) {
      EXPECT_THAT(source, HasSubstr("Apache License"));
    }
    // Two missing files would both read as empty and compare equal above; this catches that case.
    EXPECT_FALSE(source.empty());
  }
}

TEST(FontFile, NamesAreLookedUpNeverJoined) {
  // Besides the empty name, these cover a folder prefix, a parent path, the wrong letter case, a
  // trailing slash and a file that is no font.
  for (const char* name : {"", "fonts/Anton-Regular.ttf", "../fonts/Anton-Regular.ttf",
                           "anton-regular.ttf", "Anton-Regular.ttf/", "fonts-inter.LICENSE"}) {
    auto file = FontFile(name);
    ASSERT_FALSE(file.ok()) << name;
    EXPECT_EQ(file.error().kind(), errs::Kind::notFound);
  }
  // The plain name does resolve, so the refusals above come from the spelling and not from an
  // absent font.
  EXPECT_TRUE(FontFile("Anton-Regular.ttf").ok());
}

TEST(FaceOf, TheFallbacksAndFoundFonts) {
  testdir::TempDir project("faceof");
  // The folder has to exist first, because RenameFont writes its script next to the output font.
  fs::create_directories(project / "Fonts");
  ASSERT_TRUE(
      RenameFont(kDejaVu + "DejaVuSans.ttf", project / "Fonts/Brand.ttf", "Tulvo Brand Face"));
  SetFontProjects([&] { return std::vector<std::string>{project.path}; });
  // An id that matches no face falls back to Inter, with bold choosing between Bold and Semi Bold;
  // an id that matches keeps its one face whatever bold says. The project font is found by the
  // slug of its full name, not by its file name, Brand.ttf.
  struct Case {
    std::string id;
    bool bold;
    std::string full;
  } cases[] = {
      {"", false, "Inter Semi Bold"},
      {"", true, "Inter Bold"},
      {"user:", false, "Inter Semi Bold"},
      {"user:", true, "Inter Bold"},
      {"user:gone", false, "Inter Semi Bold"},
      {"user:gone", true, "Inter Bold"},
      {"no-such-font", true, "Inter Bold"},
      {"anton", true, "Anton Regular"},
      {"user:tulvo-brand-face", false, "Tulvo Brand Face"},
      {"user:tulvo-brand-face", true, "Tulvo Brand Face"},
  };
  for (const auto& c : cases) {
    auto face = FaceOf(c.id, c.bold);
    ASSERT_TRUE(face.ok()) << c.id;
    EXPECT_EQ((*face)->full, c.full) << c.id << (c.bold ? " bold" : "");
  }
  // Parsed once: every title shares the face.
  EXPECT_EQ(*FaceOf("anton", false), *FaceOf("anton", true));
  // The earlier callback refers to project by reference, so it is replaced before project goes out
  // of scope.
  SetFontProjects([] { return std::vector<std::string>{}; });
}

}  // namespace
}  // namespace tulvo::text
