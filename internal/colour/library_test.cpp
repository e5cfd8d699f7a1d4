/*
 * Runs Library on a small programs file whose results can be worked out by hand. Every test that
 * needs the fixture parses it afresh, so no cache is shared between tests. The checks cover which
 * requests share a transform, the exact error texts, the PQ and HLG decodes, and files that
 * ProgramsOf must refuse. The last test covers the lists of inputs.h.
 */
#include "internal/colour/library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "internal/colour/inputs.h"

namespace tulvo::colour {
namespace {

// Small programs: linear Rec.2020 doubles, the Rec.709 inverse view squares,
// a view that encodes PQ and one with a step nothing builds.
constexpr std::string_view fixture = R"({
  "config": "ocio://test",
  "inputs": {
    "linear_rec2020": [{"op": "matrix", "m": [2, 0, 0, 0, 2, 0, 0, 0, 2]}],
    "acescct": []
  },
  "views": {
    "pq": [{"op": "pq_encode"}],
    "broken": [{"op": "spline"}]
  },
  "inverse_views": {"rec709": [{"op": "exponent", "g": [2, 2, 2]}]},
  "scenes": {"acescg": [{"op": "table", "table": "t0"}]},
  "tables": {"t0": {"from": 0, "to": 1, "y": [0, 10]}}
})";

// Library holds a mutex and cannot be moved, so it has to be returned as a fresh temporary, built
// straight into the caller's variable.
Library fixtureLibrary() {
  auto p = ProgramsOf(fixture);
  EXPECT_TRUE(p) << p.error().message();
  return Library(std::move(*p));
}

double grey(const Transform& t, double v) {
  RGB64 c{v, v, v};
  t.Apply64(c);
  return c[1];
}

TEST(Library, CachesEachKeyOnceAndSharesTheAsShownInput) {
  Library lib = fixtureLibrary();
  EXPECT_EQ(lib.Config(), "ocio://test");
  auto a = lib.ToScene("acescg"), b = lib.ToScene("acescg");
  ASSERT_TRUE(a && b);
  // Compares the shared pointers, not the curves: the second request must give the same object.
  EXPECT_EQ(*a, *b);
  EXPECT_EQ((*a)->Name(), "scene:acescg");
  // The table runs from 0 to 10 over inputs 0 to 1, so 0.25 reads 2.5.
  EXPECT_DOUBLE_EQ(grey(**a, 0.25), 2.5);
  auto shown = lib.ToWorking("rec709_display"), back = lib.FromView("rec709");
  ASSERT_TRUE(shown && back);
  EXPECT_EQ(*shown, *back);
  EXPECT_EQ((*shown)->Name(), "back:rec709");
  auto identity = lib.ToWorking("acescct");
  ASSERT_TRUE(identity);
  // An empty program compiles to no steps, so values pass through unchanged, negatives and those
  // above 1 included.
  EXPECT_EQ((*identity)->Apply(0.1f, -2, 7), (RGB{0.1f, -2, 7}));
}

TEST(Library, ConcurrentFirstCallersGetOneTransform) {
  Library lib = fixtureLibrary();
  std::vector<TransformPtr> got(8);
  {
    // The inner scope joins all threads before got is read. Each thread writes only its own slot,
    // and the vector never grows, so the references stay valid.
    std::vector<std::jthread> tasks;
    for (auto& slot : got) tasks.emplace_back([&] { slot = *lib.ToView("pq"); });
  }
  for (const auto& t : got) EXPECT_EQ(t, got.front());
}

// The broken view loads without complaint, since ProgramsOf does not check op names; it fails only
// when it is compiled.
TEST(Library, NamesTheWholeKeyOfWhatItLacks) {
  Library lib = fixtureLibrary();
  struct Case {
    errs::Result<TransformPtr> got;
    std::string error;
  } cases[] = {
      {lib.FromView("rec2100_pq"), "no colour transform back:rec2100_pq"},
      {lib.ToScene("acescct"), "no colour transform scene:acescct"},
      {lib.ToWorking(""), "no colour transform in:"},
      {lib.ToView("broken"), "view:broken: no step spline"},
  };
  for (auto& c : cases) {
    ASSERT_FALSE(c.got) << c.error;
    EXPECT_EQ(c.got.error().message(), c.error);
  }
  // The error names linear_rec2020, not rec2100_pq, because the decode is built in and only its
  // base is looked up.
  Library bare(Programs{});
  auto pq = bare.ToWorking("rec2100_pq");
  ASSERT_FALSE(pq);
  EXPECT_EQ(pq.error().message(), "no colour transform in:linear_rec2020");
}

TEST(Library, DecodesPQAndHLGAheadOfLinearRec2020) {
  Library lib = fixtureLibrary();
  auto pq = lib.ToWorking("rec2100_pq"), hlg = lib.ToWorking("rec2100_hlg");
  auto encode = lib.ToView("pq");
  ASSERT_TRUE(pq && hlg && encode);
  EXPECT_EQ((*pq)->Name(), "in:rec2100_pq");
  // The decode plus the fixture's single matrix.
  EXPECT_EQ((*pq)->Steps().size(), 2u);
  EXPECT_EQ(*lib.ToWorking("rec2100_pq"), *pq);
  // PQ decode undoes the encode (then the fixture's doubling).
  for (double v : {0.0, 0.01, 2.03, 100.0})
    EXPECT_NEAR(grey(**pq, grey(**encode, v)), 2 * v, 1e-9 * (1 + v));
  EXPECT_EQ(grey(**pq, -0.5), 0);
  // HLG 0.75 is SDR white, 203 cd/m², on a 1000 cd/m² display.
  EXPECT_NEAR(grey(**hlg, 0.75), 2 * 2.03, 0.02);
  EXPECT_EQ(grey(**hlg, 0), 0);
}

TEST(Library, RefusesAFileOfTheWrongShape) {
  // In turn: not an object, cut-off JSON, a program that is not a list, and a table without
  // samples.
  for (std::string_view text : {std::string_view("[1]"), std::string_view("{"),
                                std::string_view(R"({"views": {"x": {"op": "log"}}})"),
                                std::string_view(R"({"tables": {"t": {"y": []}}})")})
    EXPECT_FALSE(ProgramsOf(text)) << text;
  auto p = ProgramsOf(R"({"views": {"x": [{"op": "log", "base": "ten"}]}})");
  ASSERT_FALSE(p);
  // Only the start is compared, because the rest is the JSON library's own wording.
  EXPECT_TRUE(p.error().message().starts_with("views x: colour program: step 1: "))
      << p.error().message();
}

TEST(Spaces, ListsAndKinds) {
  EXPECT_EQ(Views(), (std::vector<std::string>{"rec709", "srgb", "display_p3", "p3d65",
                                               "rec2100_pq", "rec2100_hlg"}));
  EXPECT_EQ(Scenes(), (std::vector<std::string>{"acescg", "aces2065"}));
  EXPECT_TRUE(Valid("rec709_display"));
  EXPECT_FALSE(Valid("ACEScct"));
  EXPECT_FALSE(Valid("rec2100"));
  int linear = 0;
  // Each true adds 1, so this also proves that the ids in Linear occur in Inputs.
  for (const auto& in : Inputs()) linear += Linear(in.id);
  EXPECT_EQ(linear, 5);
  EXPECT_TRUE(Linear("linear_p3d65"));
  EXPECT_FALSE(Linear("acescct"));
}

}  // namespace
}  // namespace tulvo::colour
