#include "internal/jsonform/record.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace tulvo::jsonform {
namespace {

struct Inner {
  double v = 0;
  std::string ease;
  bool operator==(const Inner&) const = default;
  static constexpr auto fields() {
    return std::tuple{field("v", &Inner::v), omitEmpty("ease", &Inner::ease)};
  }
};

struct Rec {
  std::string id;
  int64_t len = 0;
  double gain = 0;
  bool off = false;
  std::vector<Inner> keys;
  std::vector<int64_t> route;
  std::optional<double> opacity;
  std::optional<std::vector<double>> pin;
  Indirect<Inner> one;
  std::array<double, 3> lift{};
  std::map<std::string, std::vector<Inner>> anim;
  std::map<std::string, nlohmann::json> params;
  nlohmann::json any;
  BoxedList<Inner> extra;
  BoxedText note;
  bool operator==(const Rec&) const = default;
  static constexpr auto fields() {
    return std::tuple{field("id", &Rec::id),
                      omitEmpty("len", &Rec::len),
                      omitEmpty("gain", &Rec::gain),
                      omitEmpty("off", &Rec::off),
                      field("keys", &Rec::keys),
                      omitEmpty("route", &Rec::route),
                      omitEmpty("opacity", &Rec::opacity),
                      omitEmpty("pin", &Rec::pin),
                      omitEmpty("one", &Rec::one),
                      omitEmpty("lift", &Rec::lift),
                      omitEmpty("anim", &Rec::anim),
                      omitEmpty("params", &Rec::params),
                      omitEmpty("any", &Rec::any),
                      omitEmpty("extra", &Rec::extra),
                      omitEmpty("note", &Rec::note)};
  }
};

// Records that keep the keys they do not know, one inside the other.
struct Part {
  std::string id;
  UnknownKeys rest;
  static constexpr auto fields() { return std::tuple{field("id", &Part::id)}; }
  static constexpr auto unknownKeys() { return &Part::rest; }
};

struct Whole {
  std::string name;
  std::vector<Part> parts;
  UnknownKeys rest;
  static constexpr auto fields() {
    return std::tuple{field("name", &Whole::name), field("parts", &Whole::parts)};
  }
  static constexpr auto unknownKeys() { return &Whole::rest; }
};

// A record held by value, for keys given twice.
struct Pair {
  Inner first;
  int64_t n = 0;
  std::array<double, 2> at{};
  std::map<std::string, Inner> named;
  static constexpr auto fields() {
    return std::tuple{field("first", &Pair::first), field("n", &Pair::n), field("at", &Pair::at),
                      field("named", &Pair::named)};
  }
};

Rec readRec(std::string_view text) {
  Rec r;
  auto st = fromJSON(text, r);
  EXPECT_TRUE(st.ok()) << st.error().message();
  return r;
}

TEST(Record, RoundTripsInFieldOrderWithOmissions) {
  const char* cases[] = {
      R"({"id":"","keys":[]})",
      R"({"id":"c1","len":5,"gain":-1.5,"off":true,"keys":[{"v":1,"ease":"out"},{"v":0}],"route":[1,0]})",
      R"({"id":"c2","keys":[],"opacity":0,"pin":[]})",
      R"({"id":"c3","keys":[],"one":{"v":0},"lift":[0,0.1,0]})",
      R"({"id":"c4","keys":[],"anim":{"Z":[],"a":[{"v":2}],"b":[]},"params":{"k":{"x":null,"y":[1,"\u003c"]},"n":2.5},"any":[1,{}]})",
      R"({"id":"c5","keys":[],"extra":[{"v":1},{"v":0,"ease":"in"}],"note":"a\u003cb"})",
  };
  for (const char* c : cases) EXPECT_EQ(toJSON(readRec(c)), c);
}

TEST(Record, ReadsLeniently) {
  // Key order, unknown keys, nulls and numbers without fractions.
  Rec r = readRec(
      R"({"other":{"deep":[1]},"gain":2,"keys":null,"route":null,"opacity":null,"lift":[1,2],"len":3.0,"id":"x"})");
  EXPECT_EQ(r.gain, 2.0);
  EXPECT_EQ(r.len, 3);
  EXPECT_FALSE(r.opacity.has_value());
  EXPECT_EQ(r.lift, (std::array<double, 3>{1, 2, 0}));
  EXPECT_EQ(toJSON(r), R"({"id":"x","len":3,"gain":2,"keys":[],"lift":[1,2,0]})");
  // A missing key leaves what the record held.
  Rec kept;
  kept.gain = 7;
  ASSERT_TRUE(fromJSON(R"({"id":"y"})", kept).ok());
  EXPECT_EQ(kept.gain, 7);
}

TEST(Record, KeepsUnknownKeysWhereItSaysSo) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"name":"a","parts":[]})", R"({"name":"a","parts":[]})"},
      // After the record's own keys, in ascending order, nested ones too.
      {R"({"zeta":[1,{"b":null}],"name":"a","parts":[{"new":{"k":true},"id":"p"},{"id":"q"}],"alpha":"x"})",
       R"({"name":"a","parts":[{"id":"p","new":{"k":true}},{"id":"q"}],"alpha":"x","zeta":[1,{"b":null}]})"},
  };
  for (const Case& c : cases) {
    Whole w;
    ASSERT_TRUE(fromJSON(c.in, w).ok()) << c.in;
    EXPECT_EQ(toJSON(w), c.out) << c.in;
  }

  // A second read keeps that document's keys only.
  Whole w;
  ASSERT_TRUE(fromJSON(R"({"old":1})", w).ok());
  ASSERT_TRUE(fromJSON(R"({"new":2})", w).ok());
  EXPECT_EQ(toJSON(w), R"({"name":"","parts":[],"new":2})");
  // A key the table lists is written once, from the record.
  w.rest["name"] = "shadow";
  w.name = "real";
  EXPECT_EQ(toJSON(w), R"({"name":"real","parts":[],"new":2})");
}

TEST(Record, RefusesBadValuesNamingWhere) {
  struct Case {
    const char* in;
    const char* msg;
  } cases[] = {
      {R"({"len":1.5})", "len: want a whole number, not 1.5"},
      {R"({"len":1099511627777})",
       "len: 1099511627777 is out of range (at most 1099511627776 either way)"},
      {R"({"len":-1099511627777})",
       "len: -1099511627777 is out of range (at most 1099511627776 either way)"},
      {R"({"len":1e300})", "len: 1e+300 is out of range (at most 1099511627776 either way)"},
      {R"({"len":18446744073709551615})",
       "len: 18446744073709551615 is out of range (at most 1099511627776 either way)"},
      {R"({"keys":[{"v":1},{"v":"2"}]})", "keys[1].v: want a number, not a text"},
      {R"({"anim":{"scale":[{"v":true}]}})", "anim.scale[0].v: want a number, not true or false"},
      {R"({"route":{}})", "route: want a list, not an object"},
      {R"({"id":5})", "id: want a text, not a number"},
      {R"({"note":5})", "note: want a text, not a number"},
      {R"({"extra":{}})", "extra: want a list, not an object"},
      {R"({"extra":[{"v":"2"}]})", "extra[0].v: want a number, not a text"},
      {R"([1])", "want an object, not a list"},
  };
  for (const auto& c : cases) {
    Rec r;
    auto st = fromJSON(c.in, r);
    ASSERT_FALSE(st.ok()) << c.in;
    EXPECT_EQ(st.error().message(), c.msg);
  }
}

TEST(Record, RefusesBrokenAndTooDeepText) {
  Rec r;
  auto broken = fromJSON(R"({"id":)", r);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().message().rfind("parse error", 0), 0u) << broken.error().message();
  std::string deep(100000, '[');
  auto st = fromJSON(deep, r);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "the JSON nests deeper than 512 levels");
  // Brackets inside strings don't count.
  std::string quoted = R"({"id":")" + std::string(1000, '[') + R"(","keys":[]})";
  EXPECT_TRUE(fromJSON(quoted, r).ok());
}

// The text as a file read with room to spare holds it, the room filled
// with what would change the document were it read as part of it.
std::string paddedCopy(std::string_view in) {
  std::string s;
  s.reserve(in.size() + kReadPadding);
  s.assign(in);
  for (std::size_t i = 0; i < kReadPadding; ++i) s += "\",1]}"[i % 5];
  s.resize(in.size());
  return s;
}

// fromJSON reads straight from the text and leaves what it does not take
// to the DOM reader; either way the outcome is the DOM reader's, and the
// same for a text read where it lies.
template <class T>
void expectReadsAsTheDOM(std::string_view in, bool streams, T start = {}) {
  SCOPED_TRACE(std::string(in.substr(0, 120)));
  const std::string padded = paddedCopy(in);
  T viaStream = start, viaPadded = start, viaDOM = start, direct = start, directPadded = start;
  errs::Status got = fromJSON(in, viaStream);
  errs::Status gotPadded = fromPaddedJSON(padded, viaPadded);
  auto j = parse(in);
  errs::Status want = j ? fromValue(*j, viaDOM) : errs::Status(j.error());
  ASSERT_EQ(got.ok(), want.ok());
  ASSERT_EQ(gotPadded.ok(), want.ok());
  if (!got.ok()) {
    EXPECT_EQ(got.error().message(), want.error().message());
    EXPECT_EQ(gotPadded.error().message(), want.error().message());
    return;
  }
  EXPECT_EQ(toJSON(viaStream), toJSON(viaDOM));
  EXPECT_EQ(toJSON(viaPadded), toJSON(viaDOM));
  EXPECT_EQ(detail::readStream(in, 0, direct), streams);
  EXPECT_EQ(detail::readStream(padded, padded.capacity() - padded.size(), directPadded), streams);
}

TEST(Record, StreamReadsAsTheDOMDoes) {
  struct Case {
    std::string in;
    bool streams;  // whether the stream reader takes it, not the DOM reader
  } recs[] = {
      {R"({"id":"c4","keys":[{"v":1,"ease":"out"}],"anim":{"a":[{"v":2}]},"params":{"k":{"x":null,"y":[1,"\u003c",{"z":-2}]}},"any":[1.5,{},18446744073709551615]})",
       true},
      {R"({"len":3.0,"gain":-7,"off":true,"one":{"v":1},"pin":[1,2],"opacity":0.5})", true},
      {R"({"keys":null,"route":null,"opacity":null,"pin":null,"one":null,"anim":null,"any":null})",
       true},
      {R"({"extra":[{"v":1,"ease":"x"},{"v":2}],"note":"n\u00e9"})", true},
      {R"({"extra":null,"note":null})", true},
      {R"({"extra":[],"note":""})", true},
      // Past a fixed-length list's size nothing is read, whatever it is.
      {R"({"lift":[1,null,3,"four",{"five":[5]}]})", true},
      {R"({"unknown":{"deep":[1,[2,{"x":"y"}]]},"id":"after"})", true},
      {R"({"keys":[{"v":1,"skip":{"a":[1,{"b":null}]}},{"ease":"in","v":2}],"lift":[1,2,3,[4]]})",
       true},
      // Keys of a listed key's length and end letters, or a part of it, are
      // still unknown.
      {R"({"gxin":5,"gain":2,"gn":1,"g":1,"":0,"idd":"x","d":"y"})", true},
      {R"({"params":{"k":[[1,2],{"z":[],"z":{"w":1}}],"m":"t"},"any":{"a":[{}],"b":null}})", true},
      {R"({"any":{"k":1,"k":{"last":true}}})", true},
      {"null", true},
      // Escaped keys and texts read as what they spell; numbers as doubles
      // whatever their spelling, and the sign of a zero as the DOM keeps it.
      {R"({"\u0069d":"\u00e9\ud83d\ude00\n","gain":1E+2,"len":-0,"any":[-0,-0.0,0.0,1e-400]})",
       true},
      {" \t\r\n{\"id\":\"ws\"}\n", true},
      // A key given twice: the DOM keeps the last, and a null there leaves
      // the value the record held before.
      {R"({"gain":3,"gain":null})", false},
      {R"({"keys":[{"v":"bad"}],"keys":[]})", false},
      {R"({"len":1.5,"len":2})", false},
      // Broken, wrongly typed or out-of-range values.
      {R"({"id":"x")", false},
      {R"({"id":"x"} {})", false},
      {"{\"id\":\"\xff\"}", false},
      {"{\"unknown\":\"\xc3\"}", false},
      {R"({"id":"\ud800"})", false},
      {R"({"id":"\udc00x"})", false},
      {"{\"id\":\"a\x01\"}", false},
      {"\xef\xbb\xbf{\"id\":\"bom\"}", false},
      {R"({"id":"x",})", false},
      {R"({"route":[1 2]})", false},
      {R"({"unknown":[tru]})", false},
      {R"({"unknown":[01]})", false},
      {"", false},
      {" ", false},
      // Numbers simdjson does not hold as the DOM does.
      {R"({"any":[18446744073709551616,-9223372036854775809]})", false},
      {R"({"unknown":1e400})", false},
      {R"({"lift":[1,"2"]})", false},
      {R"({"len":1099511627777})", false},
      {R"({"len":-1099511627777})", false},
      {R"({"len":18446744073709551616})", false},
      {R"({"len":1e300})", false},
      {R"({"gain":1e999})", false},
      {R"({"keys":{}})", false},
      {R"({"anim":[]})", false},
      {R"({"one":5})", false},
      {R"({"opacity":[1]})", false},
      {R"({"note":[1]})", false},
      {R"({"note":true})", false},
      {R"({"extra":{"v":1}})", false},
      {R"({"keys":[{"v":1},{"v":"2"}],"id":5})", false},
      {R"([1])", false},
      {R"("text")", false},
  };
  Rec held;
  held.gain = 7;
  held.len = 4;
  held.keys = {Inner{5, "in"}};
  held.extra = {Inner{6, "out"}};
  held.note = "held";
  for (const Case& c : recs) {
    expectReadsAsTheDOM<Rec>(c.in, c.streams);
    expectReadsAsTheDOM<Rec>(c.in, c.streams, held);
  }

  Case pairs[] = {
      {R"({"first":{"v":1},"n":2,"at":[1,2],"named":{"a":{"v":1},"b":{"ease":"x"}}})", true},
      {R"({"first":{"v":1,"ease":"x"},"first":{"v":2}})", false},
      {R"({"named":{"a":{"v":1,"ease":"x"},"a":{"v":2}}})", false},
      {R"({"n":5,"n":null})", false},
      {R"({"at":[1,2],"at":null})", false},
  };
  Pair start;
  start.first.ease = "held";
  start.n = 9;
  start.at = {3, 4};
  for (const Case& c : pairs) expectReadsAsTheDOM<Pair>(c.in, c.streams, start);

  Case wholes[] = {
      {R"({"zeta":[1,{"b":null}],"name":"a","parts":[{"new":{"k":true},"id":"p"}],"alpha":"x"})",
       true},
      {R"({"extra":1,"extra":{"won":true}})", true},
      {R"({"parts":[{"id":"p","more":[{"x":1,"x":2},null]},{"id":"q","id":"r"}]})", false},
  };
  for (const Case& c : wholes) expectReadsAsTheDOM<Whole>(c.in, c.streams);

  // Keys that share their first eight bytes, or a listed key's bytes and
  // more, are told apart by what follows.
  struct Long {
    int64_t total = 0, tally = 0, at = 0;
    static constexpr auto fields() {
      return std::tuple{field("frames_in_total", &Long::total),
                        field("frames_in_tally", &Long::tally), field("frames_i", &Long::at)};
    }
  };
  Case longs[] = {
      {R"({"frames_in_tally":2,"frames_in_total":1,"frames_i":3})", true},
      {R"({"frames_in_totaX":1,"frames_in":2,"frames_in_tally\u0000":3,"frames_i\u0000":4})",
       true},
      {R"({"frames_in_total":1,"frames_in_tally":2,"frames_in_total":3})", false},
  };
  for (const Case& c : longs) expectReadsAsTheDOM<Long>(c.in, c.streams);

  // Nesting at the limit reads; one level more is refused before parsing.
  for (int depth : {kMaxDepth, kMaxDepth + 1}) {
    std::string deep =
        R"({"any":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    expectReadsAsTheDOM<Rec>(deep, depth <= kMaxDepth);
  }

  // Any value holds whole numbers from 0 unsigned, as the DOM does.
  Rec r = readRec(R"({"any":[5,-5,9223372036854775808]})");
  EXPECT_TRUE(r.any[0].is_number_unsigned());
  EXPECT_FALSE(r.any[1].is_number_unsigned());
  EXPECT_TRUE(r.any[2].is_number_unsigned());
}

// Odd but sound text reads straight from the text; broken text, and
// numbers or texts the stream reader does not hold as the DOM does, go to
// the DOM reader: either way the values and errors are the DOM reader's.
TEST(Record, StreamReadsOddTextAsTheDOMDoes) {
  std::string longList = R"({"keys":[)";
  for (int i = 0; i < 300; ++i) longList += (i ? "," : "") + std::string(R"({"v":)") + std::to_string(i) + "}";
  longList += "]}";
  struct Case {
    std::string in;
    bool streams;
  } cases[] = {
      // Escapes, in texts and keys.
      {R"({"id":"\/\b\f\t\r\"\\"})", true},
      {R"({"id":"\u0000\u00E9\u20ac\uD83D\uDE00x"})", true},
      {R"({"\u006cen":5,"i\u0064":"k","un\"known":1})", true},
      {"{\"id\":\"\\n\xc3\xa9x\\t\"}", true},
      {R"({"id":"a\x"})", false},
      {R"({"id":"\u12"})", false},
      {R"({"id":"\u12g4"})", false},
      {R"({"id":"\ud83d\u0041"})", false},
      {R"({"id":"\ud83d"})", false},
      {R"({"id":"abc)", false},
      // UTF-8 as written, and sequences RFC 3629 does not allow.
      {"{\"id\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf\"}", true},
      {"{\"id\":\"\xc0\x80\"}", false},
      {"{\"id\":\"\xe0\x80\x80\"}", false},
      {"{\"id\":\"\xed\xa0\x80\"}", false},
      {"{\"id\":\"\xf4\x90\x80\x80\"}", false},
      {"{\"id\":\"\xf5\x80\x80\x80\"}", false},
      {"{\"id\":\"\xf0\x9f\x98\"}", false},
      {"{\"id\":\"\x80\"}", false},
      {std::string("{\"id\":\"a\"}\0", 11), false},
      // Numbers at the edges of what each kind holds.
      {R"({"any":[-9223372036854775808,9223372036854775807,18446744073709551615,0,-0]})", true},
      {R"({"gain":1.7976931348623157e308,"len":2e2,"opacity":5e-324})", true},
      {R"({"gain":-2.5E-3,"len":-0.0,"opacity":-1e-400,"pin":[0.1,1e+2,12.5e-1]})", true},
      {R"({"gain":1e309})", false},
      {R"({"any":-9223372036854775809})", false},
      {R"({"len":2.5})", false},
      // Spellings JSON does not have.
      {R"({"any":-01})", false},
      {R"({"any":1.})", false},
      {R"({"any":.5})", false},
      {R"({"any":+1})", false},
      {R"({"any":-})", false},
      {R"({"any":1e})", false},
      {R"({"any":1e+})", false},
      {R"({"any":0x10})", false},
      {R"({"any":NaN})", false},
      {R"({"off":tru})", false},
      {R"({"off":truex})", false},
      {R"({"any":nul})", false},
      {R"({"any":[true,false,null]})", true},
      // Unknown keys are read through, soundly or not.
      {"{\"zz\":{\"a\":[1,{\"b\":\"\\u00e9\"}],\"c\":\"\xc3\xa9\"},\"id\":\"k\"}", true},
      {R"({"zz":"\q","id":"k"})", false},
      {R"({"zz":[1,],"id":"k"})", false},
      {R"({"zz":{"a"},"id":"k"})", false},
      {R"({"zz":1e400})", false},
      // Keys given twice in a map.
      {R"({"anim":{"a":[],"a":[]}})", false},
      // White space JSON allows, and bytes it does not.
      {"{ \"id\" :\t\"x\" ,\r\n \"len\" : 2 }  ", true},
      {"{\"id\":\"x\"}\f", false},
      // A long list, and brackets and quotes inside texts.
      {longList, true},
      {R"({"any":["]","\"]",[","]],"}"],"keys":[{"ease":"]"},{"ease":"[,"}]})", true},
      // Text cut short.
      {R"({"id":"x","keys":[{"v":1})", false},
      {R"({"id)", false},
      {"{", false},
      {"[", false},
  };
  Rec held;
  held.gain = 7;
  held.id = "held";
  for (const Case& c : cases) {
    expectReadsAsTheDOM<Rec>(c.in, c.streams);
    expectReadsAsTheDOM<Rec>(c.in, c.streams, held);
  }

  // Objects nested deep read; past the limit they are refused.
  for (int depth : {kMaxDepth - 1, kMaxDepth + 1}) {
    std::string deep = R"({"any":)";
    for (int i = 1; i < depth; ++i) deep += R"({"a":)";
    deep += "null" + std::string(depth, '}');
    expectReadsAsTheDOM<Rec>(deep, depth < kMaxDepth);
  }

  Rec r = readRec(R"({"id":"\u00e9\ud83d\ude00","any":[1.0,-1]})");
  EXPECT_EQ(r.id, "\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_TRUE(r.any[0].is_number_float());
  EXPECT_TRUE(r.any[1].is_number_integer() && !r.any[1].is_number_unsigned());
}

// Readers on several threads at once each get a parser of their own.
// Fixed lists of whole numbers: pairs of frames.
struct Spans {
  std::vector<std::array<int64_t, 2>> spans;
  static constexpr auto fields() { return std::tuple{omitEmpty("spans", &Spans::spans)}; }
};

TEST(Record, ReadsFixedListsOfWholeNumbers) {
  for (const char* in : {R"({"spans":[[1,20],[30]]})", R"({"spans":[[1,20.0],[30,0,7]]})"}) {
    expectReadsAsTheDOM<Spans>(in, true);
    Spans s;
    ASSERT_TRUE(fromJSON(in, s).ok()) << in;
    EXPECT_EQ(toJSON(s), R"({"spans":[[1,20],[30,0]]})");
  }
  Spans s;
  auto st = fromJSON(R"({"spans":[[1,2.5]]})", s);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "spans[0][1]: want a whole number, not 2.5");
}

TEST(Record, ReadsOnManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> wrong = 0;
  for (int n = 0; n < 4; ++n) {
    threads.emplace_back([n, &wrong] {
      std::string id(1000 * (n + 1), static_cast<char>('a' + n));
      std::string text = R"({"id":")" + id + R"(","keys":[{"v":)" + std::to_string(n) + "}]}";
      for (int i = 0; i < 200; ++i) {
        Rec r;
        if (!fromJSON(text, r).ok() || r.id != id || r.keys.size() != 1 || r.keys[0].v != n)
          ++wrong;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
}

TEST(Record, CopiesAreDeep) {
  Rec a = readRec(R"({"id":"a","keys":[],"one":{"v":1},"params":{"p":{"q":[1]}}})");
  Rec b = a;
  b.one->v = 2;
  b.params["p"]["q"][0] = 5;
  EXPECT_EQ(a.one->v, 1);
  EXPECT_EQ(a.params["p"]["q"][0], 1);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tulvo::jsonform
