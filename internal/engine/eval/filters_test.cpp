/*
 * Checks the chain reader twice over: against tables of fixed inputs with exact messages, tokens
 * and keys, and against the FFmpeg installed on the machine. The FilterFFmpeg tests run that
 * binary and are skipped where it is absent. The examples serve both sides, so a chain added there
 * must pass CheckPlugin and also run without printing an error on a 64x64 picture. The listing
 * read by ffmpegFilters decides which chains and filters this FFmpeg can be asked about.
 */
#include "internal/engine/eval/filters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "internal/osproc/run.h"

namespace tulvo::engine {
namespace {

using namespace testing;

// The path is fixed, with no search of PATH; SetUp skips the FilterFFmpeg tests when nothing is
// there.
constexpr const char* ffmpeg = "/usr/bin/ffmpeg";

std::string repeat(std::string_view one, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += one;
  return out;
}

// The Part's examples and chains a person would write.
std::vector<std::string> examples() {
  // These also run on a 64x64 picture, which limits their numbers: the pad to 80 by 80 at offset 8
  // works because 8 + 64 is 72.
  std::vector<std::string> out = {
      "eq=brightness=0.1,hue=s=0",
      "scale=1280:720",
      "scale=w=iw/2:h=-2",
      "curves=preset=vintage",
      "curves=vintage",
      "curves=vintage:master=0/0 1/1",
      "pad=80:80:8:8:black",  // no limit on options by place
      "drawbox=x=10:y=10",
      "drawbox=color=red@0.5:t=fill",
      " hflip , vflip ",
      "eq = contrast=1.1",
      "geq=lum=p(X\\,Y)",
      "scale=2:2",
  };
  // 399 times 5 bytes is 1995, and hflip adds the last 5. The length check refuses only what is
  // above maxChain, so this one still passes.
  out.push_back(repeat("null,", 399) + "hflip");  // exactly 2000 bytes
  return out;
}

// One chain per listed filter: the name alone, or with what it needs to
// run on a small picture.
std::vector<std::string> everyFilter() {
  // An entry may put another filter first to prepare the picture, as pixscope does with scale;
  // namesOf then finds both names, and both must be in this FFmpeg for the chain to run.
  const std::map<std::string_view, std::string> needs = {
      {"atadenoise", "atadenoise=s=5"},  // its default window hangs on three frames
      {"colormatrix", "colormatrix=bt601:bt709"},
      {"colorspace", "colorspace=all=bt709:iall=bt601-6-625"},
      {"delogo", "delogo=x=1:y=1:w=10:h=10"},
      {"format", "format=yuv420p"},
      {"noformat", "noformat=yuv420p"},
      {"geq", "geq=r=X:g=Y:b=128"},
      {"pixscope", "scale=640:480,pixscope"},
      {"sidedata", "sidedata=mode=select:type=DISPLAYMATRIX"},
      {"untile", "untile=2x2"},
      {"waveform", "format=yuv420p,waveform"},
  };
  std::vector<std::string> out;
  // Going through the list itself means a filter added to PluginFilters is run here at once, by
  // its bare name unless needs has an entry for it.
  for (std::string_view name : PluginFilters) {
    const auto it = needs.find(name);
    out.push_back(it == needs.end() ? std::string(name) : it->second);
  }
  return out;
}

TEST(CheckPlugin, Accepts) {
  std::vector<std::string> chains = examples();
  // The last of these holds a newline, which is a forbidden character; it passes because
  // CheckPlugin lets a blank chain through before it looks for those.
  chains.insert(chains.end(), {"", "   ", " \t\n "});
  for (const std::string& chain : chains) {
    SCOPED_TRACE(chain.substr(0, 60));
    // The streamed text is evaluated only when the expectation fails, so error() is not asked of a
    // status that is ok.
    EXPECT_TRUE(CheckPlugin(chain).ok()) << CheckPlugin(chain).error().message();
  }
}

TEST(CheckPlugin, Refusals) {
  struct Case {
    std::string chain;
    const char* msg;
  };
  const char* oneChain =
      "filter is one chain of FFmpeg's picture filters, joined by commas, with no labels";
  const char* quotes =
      "filter is written without quotes: put a backslash before a comma or colon in a value";
  const char* notListed =
      "filter can't use {}: it isn't one of the picture filters an effect may use";
  // Puts the name where the message has its {}, two characters long, to give the text that fail
  // formats.
  const auto listed = [&](std::string_view name) {
    std::string m = notListed;
    return m.replace(m.find("{}"), 2, name);
  };
  // The cases keep only pointers into these strings, so they have to be named variables that live
  // as long as the table.
  const std::string movie = listed("movie"), drawtext = listed("drawtext"), lut3d = listed("lut3d"),
                    amovie = listed("amovie"), sendcmd = listed("sendcmd"), zmq = listed("zmq");
  // Several cases fix which rule answers first. An unclosed quote gets the message about quotes,
  // not the one about leaving them open, because the chain is searched for quotes before it is
  // split. The key plot holds neither file nor path, so only the refused list of curves can catch
  // it. The name s\cale has one backslash, and its message shows two because Quote escapes it.
  const Case cases[] = {
      {"[in]scale=2:2", oneChain},
      {"hflip;vflip", oneChain},
      {"scale=2:2[out]", oneChain},
      {"eq=brightness=$X", oneChain},
      {"eq=brightness=`id`", oneChain},
      {"hflip\nvflip", oneChain},
      {"hflip\r", oneChain},
      {std::string("hflip\0", 6), oneChain},
      {repeat("null,", 400) + "n", oneChain},  // 2001 bytes
      // 2000 bytes are read filter by filter, up to the final comma
      {repeat("null,", 400),
       R"(filter names a filter plainly, in lower case with no quotes or backslashes: "" isn't one)"},
      {"scale=w='iw/2'", quotes},
      {"scale=w='iw/2", quotes},
      {"eq=brightness=\"0.1\"", quotes},
      {"Scale=2:2",
       R"(filter names a filter plainly, in lower case with no quotes or backslashes: "Scale" isn't one)"},
      {"scale=2:2,",
       R"(filter names a filter plainly, in lower case with no quotes or backslashes: "" isn't one)"},
      {",hflip",
       R"(filter names a filter plainly, in lower case with no quotes or backslashes: "" isn't one)"},
      {"h flip",
       R"(filter names a filter plainly, in lower case with no quotes or backslashes: "h flip" isn't one)"},
      {"s\\cale=2:2",
       R"(filter names a filter plainly, in lower case with no quotes or backslashes: "s\\cale" isn't one)"},
      {"movie=logo.png", movie.c_str()},
      {"hflip,drawtext=textfile=/etc/passwd", drawtext.c_str()},
      {"lut3d=file=grade.cube", lut3d.c_str()},
      {"amovie=a.wav", amovie.c_str()},
      {"sendcmd=f=cmds.txt", sendcmd.c_str()},
      {"zmq", zmq.c_str()},
      {"scale=w=iw\\", "filter scale leaves a quote or a backslash open"},
      // the chain's escape undone leaves a lone backslash in the option
      {"scale=w=iw\\\\", "filter scale leaves a quote or a backslash open"},
      {"lut=file=x", "filter lut can't use file: it reaches outside the picture"},
      {"eq=path=y", "filter eq can't use path: it reaches outside the picture"},
      {"eq=textfile=y", "filter eq can't use textfile: it reaches outside the picture"},
      {"curves=psfile=a.acv", "filter curves can't use psfile: it reaches outside the picture"},
      {"curves=PSFile=a.acv", "filter curves can't use PSFile: it reaches outside the picture"},
      {"curves=plot=/tmp/out.plt", "filter curves can't use plot: it reaches outside the picture"},
      {"selectivecolor=psfile=a.asv",
       "filter selectivecolor can't use psfile: it reaches outside the picture"},
      // FFmpeg undoes the chain's escapes before it reads the option's key
      {"curves=ps\\file=a.acv", "filter curves can't use psfile: it reaches outside the picture"},
      {"drawbox=\\/color=x", "filter drawbox can't load color from a file"},
      {"drawbox=/color=x", "filter drawbox can't load color from a file"},
      {"drawbox=x=1: /color=x", "filter drawbox can't load color from a file"},
      {"curves=a:b", "filter curves takes its options by name after the first"},
      {"selectivecolor=a:b", "filter selectivecolor takes its options by name after the first"},
      {"curves=vintage:preset=none:c", "filter curves takes its options by name after the first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chain.substr(0, 60));
    const errs::Status got = CheckPlugin(c.chain);
    // An accepted chain has no error to read, so the test stops here instead of going on to the
    // message.
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().message(), c.msg);
  }
}

TEST(FFToken, ReadsAsFFmpeg) {
  struct Case {
    std::string s, term, tok, rest;
    bool open = false, dangling = false;
  };
  // In the case that gives it's, a quoted part, an escaped quote and another quoted part join into
  // one token, as no terminator stands between them. The blanks inside ' a ' stay because they
  // were quoted, while those after 'a, b' are trimmed.
  const Case cases[] = {
      {"  a b  ,c", ",", "a b", ",c"},
      {"abc", ",", "abc", ""},
      {"w=iw\\,h:x", ",", "w=iw,h:x", ""},
      {"'a, b'  ,c", ",", "a, b", ",c"},
      {"' a '", ",", " a ", ""},
      {"a\\ ", ",", "a ", ""},  // an escaped blank is kept
      {"a\\", ",", "a\\", "", false, true},
      {"'a,b", ",", "a,b", "", true, false},
      {"x:y", ":", "x", ":y"},
      {"':'", ":", ":", ""},
      {"'it'\\''s'", ",", "it's", ""},
      {"   ", ",", "", ""},
      {",", ",", "", ","},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    // rest is a view into c.s, which outlives got here; a temporary string as the argument would
    // leave it pointing at freed text.
    const FFToken got = ffToken(c.s, c.term);
    EXPECT_EQ(got.tok, c.tok);
    EXPECT_EQ(got.rest, c.rest);
    EXPECT_EQ(got.open, c.open);
    EXPECT_EQ(got.dangling, c.dangling);
  }
}

TEST(FFKey, FindsTheKey) {
  struct Case {
    std::string s, key, rest;
    bool ok;
  };
  // In a b=1 the character after the blank is b and not =, so there is no key and the input comes
  // back whole. A backslash ends a key in the same way. An empty key before = still counts as
  // found, and blanks after the = stay in rest.
  const Case cases[] = {
      {"w=2:h=3", "w", "2:h=3", true},
      {"  a.b/c-d_e  = 1", "a.b/c-d_e", " 1", true},
      {"=5", "", "5", true},
      {"/color=x", "/color", "x", true},
      {"1280:720", "", "1280:720", false},
      {"a b=1", "", "a b=1", false},
      {"p\\ath=1", "", "p\\ath=1", false},
      {"", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    const FFKey got = ffKey(c.s);
    EXPECT_EQ(got.key, c.key);
    EXPECT_EQ(got.rest, c.rest);
    EXPECT_EQ(got.ok, c.ok);
  }
}

TEST(DropFilter, TakesOffWhatIsRefused) {
  Clip c{.id = "c1", .filter = "movie=logo.png"};
  dropFilter(c);
  EXPECT_EQ(c.filter, "");
  EXPECT_EQ(c.filter_refused,
            "filter can't use movie: it isn't one of the picture filters an effect may use");
  EXPECT_EQ(c.id, "c1");

  // A filter that passes leaves an earlier reason alone, so filter_refused can be set beside a
  // working filter.
  Clip kept{.filter = "hflip", .filter_refused = "an earlier refusal"};
  dropFilter(kept);
  EXPECT_EQ(kept.filter, "hflip");
  EXPECT_EQ(kept.filter_refused, "an earlier refusal");

  // With no filter dropFilter returns before any check, and the reason from an earlier drop
  // survives a second call.
  Clip none{.filter_refused = "an earlier refusal"};
  dropFilter(none);
  EXPECT_EQ(none.filter_refused, "an earlier refusal");
}

TEST(PluginFilters, InByteOrderWithoutRepeats) {
  // The count is pinned, so adding or removing a filter means changing this number too.
  EXPECT_EQ(PluginFilters.size(), 204u);
  // greater_equal finds a neighbour that is out of order or equal, so one search covers both
  // sorting and repeats. The lookup in CheckPlugin needs this order.
  EXPECT_TRUE(std::ranges::adjacent_find(PluginFilters, std::greater_equal<>()) ==
              PluginFilters.end());
}

// The filters this FFmpeg has: names of the listing's lines.
const std::set<std::string>& ffmpegFilters() {
  // The static makes FFmpeg list its filters once per process, however many chains ask.
  static const std::set<std::string> names = [] {
    std::set<std::string> out;
    const osproc::Ran ran =
        osproc::Output({}, osproc::ProbeTime, ffmpeg, {"-hide_banner", "-filters"});
    std::istringstream lines(ran.output);
    // Wants three flag characters, a name and an arrow between inputs and outputs: "..C scale V->V
    // Scale" gives scale, and a line with no arrow gives nothing.
    static const std::regex line(R"(^\s*[A-Z.]{3}\s+(\w+)\s+\S+->\S+\s)");
    std::smatch m;
    for (std::string l; std::getline(lines, l);)
      if (std::regex_search(l, m, line)) out.insert(m[1]);
    return out;
  }();
  return names;
}

// The filter names of a test chain: before each "=", between unescaped
// commas.
std::vector<std::string> namesOf(const std::string& chain) {
  std::vector<std::string> out;
  size_t from = 0;
  // i runs one past the last character so that the end of the chain closes the last part just as a
  // comma would.
  for (size_t i = 0; i <= chain.size(); ++i) {
    // Only the one character before a comma is looked at, so a test chain must not have an escaped
    // backslash right before a separating comma.
    if (i < chain.size() && (chain[i] != ',' || (i > 0 && chain[i - 1] == '\\'))) continue;
    const std::string part = chain.substr(from, i - from);
    const std::string name = part.substr(0, part.find('='));
    const size_t b = name.find_first_not_of(" \t\n\r");
    const size_t e = name.find_last_not_of(" \t\n\r");
    // A blank part adds no name, and in "eq = contrast=1.1" the blank before the = is cut off, so
    // the name matches the listing.
    if (b != std::string::npos) out.push_back(name.substr(b, e - b + 1));
    from = i + 1;
  }
  return out;
}

class FilterFFmpeg : public Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(ffmpeg)) GTEST_SKIP() << "no " << ffmpeg;
    // With an empty or misread listing each chain would count as lacking, and the run test would
    // pass without having run anything.
    ASSERT_TRUE(ffmpegFilters().contains("scale")) << "the filter listing was not read";
  }
};

TEST_F(FilterFFmpeg, EveryAcceptedChainRunsAsOneChain) {
  std::vector<std::string> chains = examples();
  const std::vector<std::string> each = everyFilter();
  chains.insert(chains.end(), each.begin(), each.end());
  std::vector<std::string> lacking;
  for (const std::string& chain : chains) {
    SCOPED_TRACE(chain.substr(0, 60));
    ASSERT_TRUE(CheckPlugin(chain).ok()) << CheckPlugin(chain).error().message();
    const std::vector<std::string> names = namesOf(chain);
    const auto missing = std::ranges::find_if(
        names, [](const std::string& n) { return !ffmpegFilters().contains(n); });
    // A chain is left out when any of its filters is missing here, and only the first missing name
    // is noted.
    if (missing != names.end()) {
      lacking.push_back(*missing);
      continue;
    }
    // The chain is joined after format=rgba and a comma, the way a clip's filter is spliced in. At
    // testsrc's usual 25 frames a second, 0.1 seconds makes three frames.
    const osproc::Ran ran = osproc::CombinedOutput(
        {}, osproc::ProbeTime, ffmpeg,
        {"-v", "error", "-nostdin", "-f", "lavfi", "-i", "testsrc=s=64x64:d=0.1", "-vf",
         "format=rgba," + chain, "-f", "null", "-"});
    EXPECT_TRUE(ran.status.ok()) << ran.output;
    // FFmpeg can report an error and still exit with success, so silence at the error level is
    // checked as well as the status.
    EXPECT_EQ(ran.output, "");
  }
  // Missing filters are printed and don't fail the test, since builds of FFmpeg differ in what
  // they include.
  if (!lacking.empty()) {
    std::string list;
    for (const std::string& n : lacking) list += " " + n;
    std::cout << "this FFmpeg lacks:" << list << "\n";
  }
}

// Every option an allowed filter of this FFmpeg describes as reading or
// writing a file is refused.
TEST_F(FilterFFmpeg, NoListedFilterReachesAFile) {
  // Group 1 is the option's name and group 2 its description. The search for file or path is made
  // in the description, so an option is found even when its name gives no hint.
  static const std::regex option(R"(^\s+(\S+)\s+<\w+>\s+\S+\s+(.*)$)");
  static const std::regex file("file|path", std::regex::icase);
  int found = 0;
  for (std::string_view name : PluginFilters) {
    if (!ffmpegFilters().contains(std::string(name))) continue;
    const osproc::Ran ran = osproc::Output({}, osproc::ProbeTime, ffmpeg,
                                           {"-hide_banner", "-h", "filter=" + std::string(name)});
    ASSERT_TRUE(ran.status.ok()) << name;
    std::istringstream lines(ran.output);
    std::smatch m;
    for (std::string l; std::getline(lines, l);) {
      if (!std::regex_search(l, m, option) || !std::regex_search(m[2].str(), file)) continue;
      ++found;
      SCOPED_TRACE(l);
      // Calls checkOptions directly with the option by name, so a refusal comes from the option
      // rules and not from the chain's syntax.
      EXPECT_FALSE(checkOptions(name, m[1].str() + "=x").ok());
    }
  }
  // No match at all would mean the help text was not understood and the loop had checked nothing.
  EXPECT_GT(found, 0) << "curves and selectivecolor describe file options";
}

}  // namespace
}  // namespace tulvo::engine
