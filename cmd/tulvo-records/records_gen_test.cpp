/*
 * Checks the TypeScript writer in two ways. A small made-up record is turned into text and
 * compared with a literal, which pins the form of the output; then pageTypes() is compared byte
 * for byte with the committed page file, which pins its content.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "cmd/tulvo-records/typescript.h"
#include "cmd/tulvo-records/wire.h"

namespace tulvo::wire {
namespace {

struct Point {
  double v = 0;
  static constexpr auto fields() { return std::tuple{jsonform::field("v", &Point::v)}; }
};

// Its fields take the writer through a fixed-size array, a list whose nullable items need
// parentheses, a map, keys left out when empty and a key that must be quoted.
struct Shape {
  int64_t n = 0;
  std::string label;
  std::optional<bool> on;
  std::vector<std::optional<Point>> path;
  std::array<double, 2> at{};
  std::map<std::string, std::vector<Point>> keys;
  nlohmann::json extra;
  std::string odd;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("n", &Shape::n),         omitEmpty("label", &Shape::label),
                      field("on", &Shape::on),       field("path", &Shape::path),
                      field("at", &Shape::at),       omitEmpty("keys", &Shape::keys),
                      field("extra", &Shape::extra), field("fade-in", &Shape::odd)};
  }
};

TEST(RecordsTypeScript, WritesEachRecordAsAnInterface) {
  const std::string ts = typescript(jsonform::schemaOf<Shape>());
  // Cutting at the first "\nexport" drops the generated header; the newline kept there matches the
  // one that opens the raw string.
  EXPECT_EQ(ts.substr(ts.find("\nexport")), R"(
export interface Shape {
  n: number;
  label?: string;
  on: boolean | null;
  path: (Point | null)[];
  at: [number, number];
  keys?: Record<string, Point[] | undefined>;
  extra: unknown;
  "fade-in": string;
}

export interface Point {
  v: number;
}
)");
}

// The page's types and the shell's origin are committed; a record or the
// origin changed in C++ must be written out again with `make records`.
TEST(RecordsTypeScript, PageTypesMatchTheFieldTables) {
  const char* path = TULVO_SOURCE_DIR "/web/src/lib/records.gen.ts";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  std::stringstream committed;
  committed << in.rdbuf();
  EXPECT_TRUE(committed.str() == pageTypes())
      << path
      << " differs from the records' field tables or the shell's origin; run `make records`";
}

}  // namespace
}  // namespace tulvo::wire
