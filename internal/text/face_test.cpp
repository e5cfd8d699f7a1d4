/*
 * Checks how font files and raw bytes become faces, using DejaVu files whose names and metrics are
 * known. ReadFaces takes a path and answers with the faces it could parse, so bad input shows as
 * an empty or shorter list, while ParseFace takes bytes and answers with an error. The faces are
 * then used through both libraries: At gives a sized HarfBuzz font and Raster a FreeType face.
 * Damaged, oversized or odd files are made in temp folders.
 */
#include "internal/text/face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "internal/testdir/testdir.h"
#include "internal/text/fonts_test.h"

namespace tulvo::text {
namespace {

TEST(ReadFaces, SingleFontWithNamesAndMetrics) {
  auto faces = ReadFaces(kDejaVu + "DejaVuSans-Bold.ttf");
  ASSERT_EQ(faces.size(), 1u);
  const Face& face = *faces[0];
  EXPECT_EQ(face.index, 0);
  EXPECT_EQ(face.family, "DejaVu Sans");
  EXPECT_EQ(face.style, "Bold");
  EXPECT_EQ(face.full, "DejaVu Sans Bold");
  EXPECT_EQ(face.Upem(), 2048u);

  // DejaVu's hhea: ascender 1901, descender −483 over 2048 units.
  SizedFace at = face.At(64);
  // 1901 * 64 / 2048 is about 59.41 pixels and 483 * 64 / 2048 about 15.09. The descent is
  // positive although the font stores it as a negative number.
  EXPECT_NEAR(at.ascent, 1901.0 * 64 / 2048, 1.0 / 64);
  EXPECT_NEAR(at.descent, 483.0 * 64 / 2048, 1.0 / 64);
  hb_codepoint_t glyph = 0;
  ASSERT_TRUE(hb_font_get_nominal_glyph(at.font.get(), 'A', &glyph));
  // Unhinted 1/64 pixel: the advance is the design advance scaled exactly.
  const int design = hb_face_get_upem(face.Hb());
  // A scale equal to the units per em makes this font report advances in design units.
  hb_font_t* unscaled = hb_font_create(face.Hb());
  hb_font_set_scale(unscaled, design, design);
  // One 64 is the pixel size, the other the units per pixel. With 2048 units per em the factor is
  // 4096 / 2048, so the expected advance is twice the design advance.
  EXPECT_EQ(hb_font_get_glyph_h_advance(at.font.get(), glyph),
            std::lround(hb_font_get_glyph_h_advance(unscaled, glyph) * 64.0 * 64 / design));
  hb_font_destroy(unscaled);

  auto raster = face.Raster(40);
  ASSERT_TRUE(raster.ok()) << raster.error().message();
  FT_Face ft = raster->get();
  ASSERT_EQ(FT_Load_Glyph(ft, FT_Get_Char_Index(ft, 'A'), FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
  EXPECT_GT(ft->glyph->bitmap.width, 20u);
  EXPECT_GT(ft->glyph->bitmap.rows, 20u);
}

TEST(ReadFaces, CollectionSkipsADamagedFaceAndKeepsIndexes) {
  testdir::TempDir dir("faces");
  const std::string ttc = dir / "Mixed.TTC";
  ASSERT_TRUE(MakeCollection(
      ttc,
      {kDejaVu + "DejaVuSans.ttf", kDejaVu + "DejaVuSans-Bold.ttf", kDejaVu + "DejaVuSerif.ttf"},
      1));
  auto faces = ReadFaces(ttc);
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(faces[0]->index, 0);
  EXPECT_EQ(faces[0]->full, "DejaVu Sans");
  // The index is the face's place in the file, not in the returned list, so it stays 2 here
  // although the list has two entries.
  EXPECT_EQ(faces[1]->index, 2);
  EXPECT_EQ(faces[1]->full, "DejaVu Serif");
  // Each face reads its own tables of the shared bytes.
  EXPECT_EQ(faces[0]->bytes, faces[1]->bytes);
  auto raster = faces[1]->Raster(20);
  ASSERT_TRUE(raster.ok());
  EXPECT_STREQ(raster->get()->family_name, "DejaVu Serif");
}

TEST(ReadFaces, NothingFromWhatIsNoFont) {
  testdir::TempDir dir("faces");
  std::ofstream(dir / "text.ttf") << "not a font at all";
  std::ofstream(dir / "empty.otf");
  // A blocking open of a pipe without a writer waits for one, so this test would hang if ReadFaces
  // opened the file that way.
  ASSERT_EQ(mkfifo((dir / "pipe.ttf").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder.ttf");
  for (const char* name : {"text.ttf", "empty.otf", "pipe.ttf", "folder.ttf", "gone.ttf"}) {
    EXPECT_TRUE(ReadFaces(dir / name).empty()) << name;
  }
  // A single font named as a collection is still its one face.
  std::filesystem::copy_file(kDejaVu + "DejaVuSans.ttf", dir / "single.ttc");
  EXPECT_EQ(ReadFaces(dir / "single.ttc").size(), 1u);
}

// What FaceOf answers for an embedded face that fails to parse, and
// TitleFrame in turn.
TEST(ParseFace, ABadFaceErrors) {
  std::ifstream in(kDejaVu + "DejaVuSans.ttf", std::ios::binary);
  std::string head(64, '\0');
  in.read(head.data(), 64);
  // The 64 bytes cut from a real font hold its 12-byte header and three whole table records, but
  // none of the table data.
  for (const std::string& bytes : {std::string(), std::string("not a font at all"), head}) {
    auto face = ParseFace(std::make_shared<const std::string>(bytes), 0);
    ASSERT_FALSE(face.ok());
    EXPECT_TRUE(face.error().message().starts_with("the font does not parse: "))
        << face.error().message();
  }
}

TEST(ReadFaces, TooLargeAFileIsNotRead) {
  testdir::TempDir dir("faces");
  const std::string big = dir / "big.ttf";
  std::filesystem::copy_file(kDejaVu + "DejaVuSans.ttf", big);
  // The copy must parse at its own size first, so that the empty answer below can come only from
  // the growth.
  ASSERT_FALSE(ReadFaces(big).empty());
  // Trailing bytes after the tables do not stop a font from parsing; the
  // size does.
  std::filesystem::resize_file(big, kFontFileLimit + 1);
  EXPECT_TRUE(ReadFaces(big).empty());
}

TEST(Face, FontsOutliveTheFaceAndRasterFacesComeFromManyThreads) {
  HbFont font;
  {
    auto faces = ReadFaces(kDejaVu + "DejaVuSans.ttf");
    ASSERT_EQ(faces.size(), 1u);
    // Only the HarfBuzz font is kept; the sized face and the list of faces are gone by the time it
    // shapes text.
    font = faces[0]->At(32).font;
    std::vector<std::thread> threads;
    std::atomic<int> drawn{0};
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 20; ++i) {
          // An FT_Face must not be used by two threads at once, so every draw asks for its own, at
          // sizes 12 to 31.
          auto raster = faces[0]->Raster(12 + i);
          if (raster && FT_Load_Char(raster->get(), 'g', FT_LOAD_NO_HINTING | FT_LOAD_RENDER) == 0)
            ++drawn;
        }
      });
    }
    for (auto& th : threads) th.join();
    // 8 threads of 20 draws each; a failed raster or load leaves the count short of 160.
    EXPECT_EQ(drawn.load(), 160);
  }
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_add_utf8(buf, "fi", -1, 0, -1);
  hb_buffer_guess_segment_properties(buf);
  hb_shape(font.get(), buf, nullptr, 0);
  // A ligature may turn the two letters into one glyph, so one is enough.
  EXPECT_GE(hb_buffer_get_length(buf), 1u);
  hb_buffer_destroy(buf);
}

}  // namespace
}  // namespace tulvo::text
