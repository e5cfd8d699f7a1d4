// Relinking a source to another file, and the adding of sources it goes
// through.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/session/engine.h"
#include "internal/engine/session/engine_fixture_test.h"

namespace tulvo::engine {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Runs AddSources and Relink on an engine opened in a temporary directory and reads the outcome
// back from the project and from the source lookup. The small builders make the bins and sources
// that each project starts from or is given. Relink ends in AddSources, so the first test pins
// down the merging rules that the Relink tests then rely on: a known source is replaced in place
// and a bin gains only sources new to the project. The last test goes through the refusals and
// checks that none of them changes the project.
Bin binOf(std::string id, std::string name, std::vector<std::string> sources = {}) {
  Bin b;
  b.id = std::move(id);
  b.name = std::move(name);
  b.sources = std::move(sources);
  return b;
}

Source sourceOf(std::string id, std::string name) {
  Source s;
  s.id = std::move(id);
  s.name = std::move(name);
  s.frames = 10;
  s.fps = 25;
  return s;
}

// Id and name are joined so that one comparison covers the order, the identity and the replacement
// of entries.
std::vector<std::string> namesOf(Engine& e) {
  std::vector<std::string> out;
  for (const Source& s : e.Project()->sources) out.push_back(s.id + ":" + s.name);
  return out;
}

TEST(AddSources, AddsToTheBinAndReplacesInPlace) {
  TempDir d;
  Project p = projectOf();
  p.sources.push_back(sourceOf("s2", "second"));
  // s2 is left out of the bin on purpose; the second add below depends on it.
  p.bins = {binOf("media", "Media", {"s1"})};
  auto e = openIn(d.path, p);
  // Subscribed before the first add, so that the add's event is there to be read.
  auto sub = e->Subscribe();

  // s1 replaced where it stands and not listed again; s3 given twice is
  // one entry, listed once; an existing bin keeps its name.
  e->AddSources(
      binOf("media", "Other name", {"ignored"}),
      {sourceOf("s3", "third"), sourceOf("s1", "renamed"), sourceOf("s3", "third again")});
  EXPECT_THAT(namesOf(*e), ElementsAre("s1:renamed", "s2:second", "s3:third again"));
  ASSERT_EQ(e->Project()->bins.size(), 1u);
  EXPECT_EQ(e->Project()->bins[0].name, "Media");
  EXPECT_THAT(e->Project()->bins[0].sources, ElementsAre("s1", "s3"));
  EXPECT_EQ(e->Src().find("s3")->name, "third again");
  EXPECT_EQ(e->Src().find("s1")->name, "renamed");
  auto ev = sub.queue->TryNext();
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->type, "project");
  EXPECT_THAT(slurp(d.path + "/project.tulvo"), HasSubstr("third again"));

  // A bin id not there yet is made at the end with the name given.
  e->AddSources(binOf("b2", "Selects"), {sourceOf("s2", "second"), sourceOf("s4", "fourth")});
  ASSERT_EQ(e->Project()->bins.size(), 2u);
  EXPECT_EQ(e->Project()->bins[1].name, "Selects");
  // s2 was already in the project, though in no bin, so only s4, which is new, gets listed.
  EXPECT_THAT(e->Project()->bins[1].sources, ElementsAre("s4"));
}

TEST(Relink, PointsTheSourceAtARegularFile) {
  TempDir d;
  Project p = projectOf();
  p.sources.push_back(sourceOf("s2", "loose"));
  // With s1 in two bins, Relink hands AddSources a copy of b2, the later one; the bin checks below
  // would show a source listed twice.
  p.bins = {binOf("b1", "First", {"s1"}), binOf("b2", "Second", {"s1"})};
  auto e = openIn(d.path, p);
  const std::string file = d.path + "/moved.mov";
  // The text is 12 bytes long, so the expected stamp starts with "12-".
  spit(file, "twelve bytes");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Worked out apart from the engine. The seconds are widened before the multiplication; 2 s and 5
  // ns give 2000000005.
  const std::string stamp = fmt::format(
      "{}-{}", st.st_size, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);

  ASSERT_TRUE(e->Relink("s1", file));
  const Source* s = e->Src().find("s1");
  EXPECT_EQ(s->original, file);
  EXPECT_EQ(s->stamp, stamp);
  EXPECT_EQ(s->name, "interview") << "the rest is kept";
  EXPECT_EQ(e->Project()->sources[0].stamp, stamp);
  EXPECT_THAT(e->Project()->bins[0].sources, ElementsAre("s1"));
  EXPECT_THAT(e->Project()->bins[1].sources, ElementsAre("s1"));

  // A source in no bin leaves an empty Media bin behind.
  ASSERT_TRUE(e->Relink("s2", file));
  // Relink falls back to the id "media", which this project lacks, so AddSources makes the bin at
  // the end. It stays empty because s2 is no new source.
  ASSERT_EQ(e->Project()->bins.size(), 3u);
  EXPECT_EQ(e->Project()->bins[2].id, "media");
  EXPECT_EQ(e->Project()->bins[2].name, "Media");
  EXPECT_THAT(e->Project()->bins[2].sources, IsEmpty());
  EXPECT_EQ(e->Src().find("s2")->original, file);
}

TEST(Relink, RefusesWhatIsNotARegularFile) {
  TempDir d;
  auto e = openIn(d.path);
  spit(d.path + "/folder/inside", "");
  // A plain blocking open of a pipe that nobody writes to would hang, so this case also shows that
  // Relink returns.
  ASSERT_EQ(::mkfifo((d.path + "/pipe").c_str(), 0644), 0);
  struct Case {
    const char* what;
    std::string id, path;
    std::string error;
  };
  // The first row names a file that exists, so only the id can be at fault; the others use the
  // known s1, so only the path can.
  const std::vector<Case> cases = {
      {"no source", "s9", d.path + "/folder/inside", "no source s9"},
      {"missing", "s1", d.path + "/gone.mov", "No such file or directory"},
      {"a folder", "s1", d.path + "/folder", "Is a directory"},
      {"a named pipe", "s1", d.path + "/pipe", "it is a named pipe, not a file"},
      {"empty", "s1", "", "No such file or directory"},
  };
  // The pointers are compared, not the contents: even an equal copy put in the project's place
  // would fail.
  const auto project = e->Project();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errs::Status st = e->Relink(c.id, c.path);
    ASSERT_FALSE(st);
    EXPECT_THAT(st.error().message(), HasSubstr(c.error));
    EXPECT_EQ(e->Project(), project) << "nothing changes";
  }
}

}  // namespace
}  // namespace tulvo::engine
