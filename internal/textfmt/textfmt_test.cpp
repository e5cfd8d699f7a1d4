/*
 * Checks the text helpers against exact results, largely through tables of input and expected
 * value walked by one loop. EXPECT checks let a loop go on after a wrong row, so one run shows
 * every wrong row; ASSERT stands where going on would compare nothing of use. Number spelling is
 * checked a second time against digits worked out by a Python script, which needs python3 on the
 * path and a writable temporary directory. Several text tables carry bytes that are not UTF-8,
 * since the helpers have to count, keep or escape them rather than fail.
 */
#include "internal/textfmt/textfmt.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace tulvo::textfmt {
namespace {

using namespace std::chrono;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr int64_t maxI = std::numeric_limits<int64_t>::max();
constexpr int64_t minI = std::numeric_limits<int64_t>::min();

// The rows sit on both sides of each switch of form: 999999 stays plain and 1000000 becomes 1e+06,
// 0.0001 stays plain and 0.00001 becomes 1e-05. The sum 0.1 + 0.2 needs all 17 digits to read back
// as the same double, so a fixed, smaller precision would fail here. Negative zero keeps its sign.
TEST(ShortNumber, Spelling) {
  const struct {
    double v;
    const char* want;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {30, "30"},
      {29.97, "29.97"},
      {0.5, "0.5"},
      {-0.5, "-0.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {100000, "100000"},
      {123456, "123456"},
      {999999, "999999"},
      {123456.7, "123456.7"},
      {1000000, "1e+06"},
      {1234567, "1.234567e+06"},
      {-1234567.5, "-1.2345675e+06"},
      {1e21, "1e+21"},
      {1e100, "1e+100"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {0.00001, "1e-05"},
      {2.5e-05, "2.5e-05"},
      {1e-7, "1e-07"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {nan, "NaN"},
      {inf, "+Inf"},
      {-inf, "-Inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortNumber(c.v), c.want) << c.want;
}

// The shortest digits come from Python's repr and go through the same layout
// rule independently; the values cover every exponent, subnormals included.
TEST(ShortNumber, MatchesPythonShortestDigits) {
  const std::string dir = testing::TempDir();
  const std::string script = dir + "/g_ref.py";
  const std::string input = dir + "/g_ref.in";
  // The stream is a temporary, closed at the end of this statement, so the script is wholly on
  // disk before Python starts. In the script, dp is the place of the decimal point within the
  // digits and x the exponent: 1234567 has seven digits, dp 7 and x 6, which gives 1.234567e+06.
  // NaN and the infinities print "skip", which keeps one output line for each value.
  std::ofstream(script) << R"(import struct, sys
from decimal import Decimal
for line in sys.stdin:
    v = struct.unpack('>d', bytes.fromhex(line.strip()))[0]
    if v != v or v in (float('inf'), float('-inf')):
        print('skip'); continue
    sign, digits, exp = Decimal(repr(v)).as_tuple()
    digits = list(digits)
    while len(digits) > 1 and digits[-1] == 0:
        digits.pop(); exp += 1
    d = ''.join(map(str, digits))
    dp = len(d) + exp
    x = dp - 1
    if d == '0':
        s = '0'
    elif x < -4 or x >= 6:
        s = d[0] + ('.' + d[1:] if len(d) > 1 else '') + 'e' + ('-' if x < 0 else '+') + '%02d' % abs(x)
    elif dp <= 0:
        s = '0.' + '0' * -dp + d
    elif dp >= len(d):
        s = d + '0' * (dp - len(d))
    else:
        s = d[:dp] + '.' + d[dp:]
    print(('-' if sign else '') + s)
)";
  // A fixed seed, and a generator whose sequence the C++ standard lays down, give the same values
  // on each run, so a failure can be repeated.
  std::mt19937_64 rng(20261221);
  std::vector<double> values;
  // Random bit patterns spread evenly over the exponent field, which evenly spread numbers would
  // not; a few come out as NaN.
  for (int i = 0; i < 3000; ++i) values.push_back(std::bit_cast<double>(rng()));
  // Values near the switch between plain and exponent form.
  for (int i = 0; i < 1000; ++i) {
    // The remainder is unsigned, so it is cast before 8 is taken off; otherwise a remainder of 3
    // would wrap instead of giving -5. The exponent runs from -8 to 7.
    const double scale = std::pow(10.0, static_cast<int>(rng() % 16) - 8);
    values.push_back(static_cast<double>(rng() % 10000000) * scale / 1000.0);
  }
  {
    // The braces close the stream, and so flush it, before the script reads the file. Sixteen hex
    // digits, highest first, are what the script's big-endian '>d' unpacks, so no precision is
    // lost on the way.
    std::ofstream in(input);
    for (double v : values) in << fmt::format("{:016x}\n", std::bit_cast<uint64_t>(v));
  }
  // This succeeds even without python3, because only the shell has to start; a missing interpreter
  // shows up in the exit status below.
  FILE* p = popen(("python3 " + script + " < " + input).c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  // Reads to the end of the output before pclose, so the script is never cut off while still
  // writing.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  // A script that failed midway leaves too few lines, so the test ends here rather than compare
  // them.
  ASSERT_EQ(pclose(p), 0);

  std::istringstream lines(out);
  std::string want;
  size_t checked = 0;
  for (double v : values) {
    // Lines and values go in step, so a line is read for each value, skipped ones included.
    ASSERT_TRUE(std::getline(lines, want));
    if (want == "skip") continue;
    // The bit pattern in the message rebuilds the failing double exactly.
    EXPECT_EQ(ShortNumber(v), want) << fmt::format("{:016x}", std::bit_cast<uint64_t>(v));
    ++checked;
  }
  // Keeps the test from passing on skips alone: of the 4000 values more than 2000 must have been
  // compared.
  EXPECT_GT(checked, values.size() / 2);
}

TEST(Quote, Escapes) {
  const struct {
    std::string in;
    const char* want;
  } cases[] = {
      {"", R"("")"},
      {"clip one", R"("clip one")"},
      {"it's", R"("it's")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\0x", 2), R"("\x00x")"},
      {"\x1b\x7f", R"("\x1b\x7f")"},
      {"héllo · “End” 😀", "\"héllo · “End” 😀\""},
      {"e\u0301", "\"e\u0301\""},     // a combining mark is printable
      {"\uFFFD", "\"\uFFFD\""},       // the replacement character itself
      {"\u0085", R"("\u0085")"},      // C1 control
      {"a\u00A0b", R"("a\u00a0b")"},  // no-break space
      {"\u2028\u3000", R"("\u2028\u3000")"},
      {"\uFEFF\u200B", R"("\ufeff\u200b")"},  // format characters
      {"\uE000", R"("\ue000")"},              // private use
      {"\u0378", R"("\u0378")"},              // unassigned
      {"\U000E0001", R"("\U000e0001")"},
      {"\U0010FFFF", R"("\U0010ffff")"},
      // Bytes that are not UTF-8 are escaped one by one.
      {"\xff", R"("\xff")"},
      {"a\xe2\x80", R"("a\xe2\x80")"},                // cut short
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},          // a surrogate
      {"\xc0\xaf", R"("\xc0\xaf")"},                  // overlong
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},  // beyond U+10FFFF
      {"\x80z", R"("\x80z")"},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.want;
}

TEST(NumberList, Lists) {
  EXPECT_EQ(NumberList({}), "[]");
  EXPECT_EQ(NumberList({7}), "[7]");
  EXPECT_EQ(NumberList({1, 2, 3}), "[1 2 3]");
  EXPECT_EQ(NumberList({-1, 0, minI, maxI}), "[-1 0 -9223372036854775808 9223372036854775807]");
}

// 0.49999999999999994 is the largest double below one half; adding 0.5 to it gives exactly 1, so
// rounding by floor(v + 0.5) would return 1 here. From 2^63 up a plain cast to int64 is undefined,
// hence the rows at that edge.
TEST(Round, HalvesAwayFromZeroAndSaturates) {
  const struct {
    double v;
    int64_t want;
  } cases[] = {
      {2.5, 3},
      {-2.5, -3},
      {2.4, 2},
      {-2.4, -2},
      {0.5, 1},
      {-0.5, -1},
      {0.49999999999999994, 0},
      {4503599627370497.0, 4503599627370497},        // 2^52 + 1: adding 0.5 would round up
      {9223372036854774784.0, 9223372036854774784},  // largest double below 2^63
      {9223372036854775808.0, maxI},
      {-9223372036854775808.0, minI},
      {1e300, maxI},
      {-1e300, minI},
      {inf, maxI},
      {-inf, minI},
      {nan, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Round(c.v), c.want) << c.v;
}

// Unlike Round, a half goes up here whatever its sign. The rate may come out as 0, as for 0.4, or
// below; timecode then counts at rate 1.
TEST(Nominal, WholeRates) {
  const struct {
    double fps;
    int64_t want;
  } cases[] = {
      {29.97, 30}, {23.976, 24},  {25, 25},       {59.94, 60}, {24.5, 25},   {0.4, 0},
      {-0.6, -1},  {1e300, maxI}, {-1e300, minI}, {inf, maxI}, {-inf, minI}, {nan, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(nominal(c.fps), c.want) << c.fps;
}

// The cut text is 40 code points long in all, the ellipsis included, so 40 fit uncut and 41 lose
// two.
TEST(Short, CutsAtFortyCodePoints) {
  auto repeat = [](std::string_view piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
  };
  // In the last row 38 letters, two stray bytes and "b" count as 41, so the first 39 end in the
  // lone \xe2. Its "b" is a literal of its own because \x80b would be read as one hex escape.
  const struct {
    std::string in;
    std::string want;
  } cases[] = {
      {"", ""},
      {repeat("a", 40), repeat("a", 40)},
      {repeat("a", 41), repeat("a", 39) + "…"},
      {repeat("a", 100), repeat("a", 39) + "…"},
      // Counted in code points, not bytes.
      {repeat("é", 40), repeat("é", 40)},
      {repeat("é", 41), repeat("é", 39) + "…"},
      {repeat("😀", 41), repeat("😀", 39) + "…"},
      // A byte that is not UTF-8 counts as one and is kept.
      {repeat("\xff", 40), repeat("\xff", 40)},
      {repeat("\xff", 41), repeat("\xff", 39) + "…"},
      // A cut-short sequence counts one per byte.
      {repeat("a", 38) + "\xe2\x80", repeat("a", 38) + "\xe2\x80"},
      {repeat("a", 38) + "\xe2\x80" + "b", repeat("a", 38) + "\xe2" + "…"},
  };
  for (const auto& c : cases) EXPECT_EQ(Short(c.in), c.want) << c.in;
}

TEST(TrimSpace, UnicodeWhiteSpaceAtBothEnds) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"", ""},
      {" \t\n", ""},
      {"\u00a0\u2028 Intro  cut\u3000\r", "Intro  cut"},
      {"\xff x ", "\xff x"},  // a stray byte is not space
  };
  for (const auto& c : cases) EXPECT_EQ(TrimSpace(c.in), c.want) << c.in;
}

// A run of blanks gives no empty word between its neighbours, and a no-break space splits like any
// other.
TEST(SplitWords, AtAnyUnicodeWhiteSpaceKeepingStrayBytes) {
  const struct {
    std::string in;
    std::vector<std::string> want;
  } cases[] = {
      {"", {}},
      {" \t ", {}},
      {"wide\u3000shot\u2028 of  the\u00a0sea", {"wide", "shot", "of", "the", "sea"}},
      {"\xff x", {"\xff", "x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitWords(c.in), c.want) << c.in;
}

// Rows such as "#ffff f" and the one ending in a zero byte have the right length of seven, so only
// the check of each digit can refuse them.
TEST(HexColor, SevenBytesExactly) {
  const struct {
    std::string in;
    bool want;
  } cases[] = {
      {"#ffffff", true},   {"#000000", true},    {"#A1b2C3", true},
      {"#fffff", false},   {"ffffff", false},    {"#ffffffff", false},
      {"#fffffff", false}, {"#gggggg", false},   {"#ffff f", false},
      {" #fffff", false},  {"#ffffff\n", false}, {std::string("#fffff\0", 7), false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(hexColor(c.in), c.want) << c.in;
}

// Traced: 86400 + 293 frames at 24 are 3612 whole seconds and 5 frames, so 01:00:12:05. Two digits
// are a least width, not a limit, as 125 frames at rate 240 show. The rows with the largest int64
// would catch an overflow in the arithmetic.
TEST(Timecode, Fields) {
  const struct {
    int64_t frames, rate;
    const char* want;
  } cases[] = {
      {0, 24, "00:00:00:00"},
      {86400 + 293, 24, "01:00:12:05"},
      {1799, 30, "00:00:59:29"},
      {30 * 3660, 30, "01:01:00:00"},
      {24 * 86400, 24, "24:00:00:00"},  // hours do not wrap
      {24 * 3600 * 100, 24, "100:00:00:00"},
      {125, 240, "00:00:00:125"},
      {-5, 24, "00:00:00:00"},
      {minI, 24, "00:00:00:00"},
      {3661, 0, "01:01:01:00"},  // a rate below 1 reads as 1
      {3661, -7, "01:01:01:00"},
      {maxI, 1, "2562047788015215:30:07:00"},
      {maxI, maxI, "00:00:01:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(timecode(c.frames, c.rate), c.want) << c.want;
}

TEST(RFC3339, UtcTimes) {
  using tp = system_clock::time_point;
  // The rows of single nanoseconds compile only where the system clock ticks that finely, since
  // chrono does not convert to a coarser unit by itself. The earliest and latest times check that
  // splitting a time does not overflow.
  const struct {
    tp t;
    const char* whole;
    const char* nano;
  } cases[] = {
      {tp{}, "1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z"},
      {tp{seconds{1797861346}}, "2026-12-21T13:55:46Z", "2026-12-21T13:55:46Z"},
      {tp{seconds{1797861346} + milliseconds{500}}, "2026-12-21T13:55:46Z",
       "2026-12-21T13:55:46.5Z"},
      {tp{seconds{1797861346} + nanoseconds{1}}, "2026-12-21T13:55:46Z",
       "2026-12-21T13:55:46.000000001Z"},
      {tp{seconds{1797861346} + nanoseconds{120034000}}, "2026-12-21T13:55:46Z",
       "2026-12-21T13:55:46.120034Z"},
      {tp{seconds{951868799} + nanoseconds{999999999}}, "2000-02-29T23:59:59Z",
       "2000-02-29T23:59:59.999999999Z"},
      // Before 1970 the seconds round down, never towards zero.
      {tp{nanoseconds{-1}}, "1969-12-31T23:59:59Z", "1969-12-31T23:59:59.999999999Z"},
      {tp{seconds{-2208988800}}, "1900-01-01T00:00:00Z", "1900-01-01T00:00:00Z"},
      {tp{seconds{-2208988800} - milliseconds{250}}, "1899-12-31T23:59:59Z",
       "1899-12-31T23:59:59.75Z"},
      {tp::min(), "1677-09-21T00:12:43Z", "1677-09-21T00:12:43.145224192Z"},
      {tp::max(), "2262-04-11T23:47:16Z", "2262-04-11T23:47:16.854775807Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RFC3339(c.t), c.whole);
    EXPECT_EQ(RFC3339Nano(c.t), c.nano);
  }
}

// The bad texts fail for different reasons: too few fields, an offset where Z or a point is
// expected, and a year before 1970.
TEST(ParseRFC3339, ReadsWholeSecondsOfEitherSpelling) {
  using std::chrono::seconds;
  using tp = std::chrono::system_clock::time_point;
  EXPECT_EQ(ParseRFC3339("2026-12-21T13:55:46Z"), tp{seconds{1797861346}});
  EXPECT_EQ(ParseRFC3339("2026-12-21T13:55:46.5Z"), tp{seconds{1797861346}});
  EXPECT_EQ(ParseRFC3339(RFC3339Nano(tp{seconds{951868799}})), tp{seconds{951868799}});
  for (const char* bad :
       {"", "2026-12-21", "2026-12-21T13:55:46+01:00", "soon", "0001-01-01T00:00:00Z"})
    EXPECT_FALSE(ParseRFC3339(bad)) << bad;
}

TEST(ValidUTF8, WholeSequencesOnly) {
  EXPECT_TRUE(ValidUTF8("plain, \xc3\xa9, \xe2\x82\xac, \xf0\x9f\x98\x80"));
  EXPECT_TRUE(ValidUTF8(""));
  // The bad texts are, in order, a lone continuation byte, an overlong zero, a sequence cut short,
  // a surrogate, a value past U+10FFFF and a byte UTF-8 never uses.
  for (std::string_view bad :
       {"\x80", "\xc0\x80", "\xe2\x82", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff"})
    EXPECT_FALSE(ValidUTF8(bad)) << bad.size();
}

}  // namespace
}  // namespace tulvo::textfmt
