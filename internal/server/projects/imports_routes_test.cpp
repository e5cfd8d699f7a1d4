/*
 * Drives the import routes over a loopback port with real requests and checks both the answers and
 * what is left on disk. Requests go through post, with multipart bodies built by form; the queue
 * is then read directly through q() where an import has to finish first. Holding the tools keeps
 * imports unfinished, so their first state and the journal can be examined. Tests that need a
 * verdict on a file leave the tools free and wait with waitFor until no import is queued or
 * working.
 */
#include "internal/server/projects/imports_routes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/jsonform/record.h"
#include "internal/server/http/client_test.h"
#include "internal/server/projects/imports_fixture_test.h"
#include "internal/server/projects/uploads.h"

namespace tulvo::projects {
namespace {

namespace fs = std::filesystem;
using server::testing::Send;
using server::testing::slurp;

struct RoutesFixture : testing::ServedImports {
  server::testing::Reply post(const std::string& target, const std::string& type,
                              const std::string& body) {
    return Send(served->Port(), server::http::verb::post, target, {{"Content-Type", type}}, body);
  }
};

// A multipart body of the parts (form name, file name, bytes); the last
// part cut short when broken.
std::string form(const std::vector<std::array<std::string, 3>>& parts, bool broken = false) {
  std::string out;
  for (const auto& [name, filename, bytes] : parts) {
    out += "--B0und\r\nContent-Disposition: form-data; name=\"" + name + "\"";
    if (!filename.empty()) out += "; filename=\"" + filename + "\"";
    out += "\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n";
  }
  // The broken form has no closing boundary: its last part stops after the bytes "ab", as when a
  // connection drops during an upload.
  if (broken)
    out +=
        "--B0und\r\nContent-Disposition: form-data; name=\"file\"; filename=\"cut.mov\"\r\n\r\nab";
  else
    out += "--B0und--\r\n";
  return out;
}

const std::string kForm = "multipart/form-data; boundary=B0und";

// A path that can't come in is still answered with 200 and a failed entry; 400 is kept for
// requests from which no import results.
TEST_F(RoutesFixture, PathsAreAnsweredWithTheImportsMadeAndRefusalsWithTheirStatus) {
  tools->held = true;
  auto list = served->Get("/api/imports");
  EXPECT_EQ(list.result_int(), 200);
  EXPECT_EQ(list.body(), "[]\n");
  auto rel = post("/api/imports", "application/json", R"({"paths":["rel.mov"]})");
  ASSERT_EQ(rel.result_int(), 200) << rel.body();
  auto answer = nlohmann::json::parse(rel.body());
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0]["status"], "failed");
  EXPECT_EQ(answer[0]["why"], "missing");
  EXPECT_EQ(answer[0]["error"], "There is no such file");
  EXPECT_FALSE(answer[0].contains("step"));
  struct Case {
    std::string type, body;
    int status;
    const char* error;
  };
  // Text that isn't JSON gets the same answer as an empty list, because start ignores the read
  // error and passes on the empty paths. The form with just a note has no file part, so Begin gets
  // an empty list.
  for (const Case& c : std::vector<Case>{
           {"application/json", "not json", 400, "name the files or folders by their full paths"},
           {"application/json", R"({"paths":[]})", 400,
            "name the files or folders by their full paths"},
           {"multipart/form-data", "x", 400, "send the files as multipart form data"},
           {kForm, form({{"note", "", "hello"}}), 400, "nothing there the editor can use"},
       }) {
    auto r = post("/api/imports", c.type, c.body);
    EXPECT_EQ(r.result_int(), c.status) << c.body;
    EXPECT_EQ(nlohmann::json::parse(r.body())["error"], c.error) << c.body;
  }
  // The list holds one entry, the failed rel.mov, and a failed import isn't there to be stopped,
  // so the count is 0.
  auto stop = post("/api/imports/stop", "application/json", "{}");
  EXPECT_EQ(stop.body(), "{\"stopped\":0}\n");
}

// File names from the client are cut to their last component, with both slashes and backslashes as
// separators, and a name already taken by other bytes gets a number.
TEST_F(RoutesFixture, UploadsLandInMediaUnderFreeNamesAndNeverOutsideIt) {
  tools->held = true;
  auto first = post("/api/imports", kForm,
                    form({{"file", "clip.mov", "one"},
                          {"note", "", "passed over"},
                          {"file", "../../x.mov", "two"},
                          {"file", "C:\\films\\clip.mov", "three"},
                          {"file", "..", "four"}}));
  ASSERT_EQ(first.result_int(), 200) << first.body();
  auto made = nlohmann::json::parse(first.body());
  // Five parts give four imports: the note has no file name and is passed over, while ".." can't
  // be saved but still gets its failed entry.
  ASSERT_EQ(made.size(), 4u);
  const std::string media = dir() + "/Media";
  EXPECT_EQ(made[0]["path"], media + "/clip.mov");
  EXPECT_EQ(made[1]["path"], media + "/x.mov");
  EXPECT_EQ(made[2]["path"], media + "/clip 2.mov");
  EXPECT_EQ(made[3]["status"], "failed");
  EXPECT_EQ(made[3]["error"], "It could not be saved: a file can't be named \"..\"");
  EXPECT_EQ(slurp(media + "/x.mov"), "two");
  EXPECT_FALSE(fs::exists(tmp / "x.mov"));
  EXPECT_FALSE(fs::exists(dir() + "/x.mov"));

  // The same name with the same bytes lands on the clip.mov already there instead of making a
  // "clip 3.mov".
  auto again = post("/api/imports", kForm, form({{"file", "clip.mov", "one"}}));
  ASSERT_EQ(again.result_int(), 200) << again.body();
  EXPECT_EQ(nlohmann::json::parse(again.body())[0]["path"], media + "/clip.mov");
  // A film larger than any other request's body comes in whole.
  std::string film(12 << 20, '\0');
  // The pattern repeats after 251 bytes, which doesn't divide a power-of-two buffer size, so a
  // chunk lost, doubled or swapped at such a boundary would show in the comparison.
  for (std::size_t i = 0; i < film.size(); ++i) film[i] = char(i * 7919 % 251);
  auto big = post("/api/imports", kForm, form({{"file", "big.mov", film}}));
  ASSERT_EQ(big.result_int(), 200) << big.body();
  EXPECT_TRUE(slurp(media + "/big.mov") == film);
  // The listing also proves that nothing else stays in Media, such as a partly written file from
  // the refused "..".
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(media)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"big.mov", "clip 2.mov", "clip.mov", "x.mov"}));
}

// The answer is 400, yet the two complete files must still reach the worker. The tools aren't held
// here, so both are tried and end as unreadable, which shows that they were started.
TEST_F(RoutesFixture, FilesSavedBeforeABrokenPartAreStartedAllTheSame) {
  auto r = post("/api/imports", kForm,
                form({{"file", "a.mov", "broken one"}, {"file", "b.mov", "broken two"}}, true));
  EXPECT_EQ(r.result_int(), 400);
  EXPECT_EQ(nlohmann::json::parse(r.body())["error"],
            "the multipart body ends in the middle of a part");
  ASSERT_TRUE(waitFor([](const auto& l) {
    return l.size() == 3u && std::none_of(l.begin(), l.end(), [](const Import& i) {
             return i.status == "queued" || i.status == "working";
           });
  })) << "an upload was left waiting";
  auto all = q().All();
  EXPECT_EQ(all[0].name, "a.mov");
  EXPECT_EQ(all[0].why, "unreadable");
  // The part that was cut off keeps its place as the third entry, carrying the reader's error, and
  // leaves no file behind.
  EXPECT_EQ(all[2].error, "It could not be saved: the multipart body ends in the middle of a part");
  EXPECT_FALSE(fs::exists(dir() + "/Media/cut.mov"));
}

// Sorted, because a directory iterator gives its entries in no fixed order.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The size is checked as well, since none_of holds for an empty list and the wait would otherwise
// end before the imports were there.
bool allFinal(const std::vector<Import>& list, std::size_t n) {
  return list.size() == n && std::none_of(list.begin(), list.end(), [](const Import& i) {
           return i.status == "queued" || i.status == "working";
         });
}

// Refused uploads take their file out of Media again, but only where the upload itself wrote it.
TEST_F(RoutesFixture, UploadsTheImportRefusesLeaveMediaButAFileThereBeforeStays) {
  const std::string media = dir() + "/Media";
  fs::create_directories(media);
  std::ofstream(media + "/notes.mov", std::ios::binary) << "the artist's notes";
  ASSERT_TRUE(testing::ffmpeg(
      "-f lavfi -i testsrc2=size=64x36:rate=25 -t 1 -c:v libx264 -pix_fmt yuv420p " +
      file("film.mp4")));
  std::string noise(4096, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = char(i * 7919 % 251);

  // The notes.mov sent here has the bytes of the file already in Media, so the upload uses that
  // file without writing it. Its import fails like the two before it, yet the file has to stay.
  auto r = post("/api/imports", kForm,
                form({{"file", "empty.mov", ""},
                      {"file", "noise.mov", noise},
                      {"file", "notes.mov", "the artist's notes"},
                      {"file", "film.mp4", slurp(tmp / "film.mp4")}}));
  ASSERT_EQ(r.result_int(), 200) << r.body();
  ASSERT_TRUE(waitFor([](const auto& l) { return allFinal(l, 4); }));
  auto all = q().All();
  for (int i : {0, 1, 2}) {
    EXPECT_EQ(all[i].status, "failed") << all[i].name;
    EXPECT_EQ(all[i].why, "unreadable") << all[i].name;
    EXPECT_EQ(all[i].error, "this file can't be read as picture or sound") << all[i].name;
  }
  EXPECT_EQ(all[3].status, "done") << all[3].error;
  // empty.mov and noise.mov are gone, notes.mov was there before, and film.mp4 stays because its
  // import succeeded.
  EXPECT_EQ(namesIn(media), (std::vector<std::string>{"film.mp4", "notes.mov"}));
  EXPECT_EQ(slurp(media + "/notes.mov"), "the artist's notes");
}

// The mark of the written file travels through the journal, so a refused import can still clear up
// after a restart, though not when the file has changed since or lies outside Media.
TEST_F(RoutesFixture, AnUploadResumedFromTheJournalStillKnowsTheFileItWrote) {
  tools->held = true;
  auto r = post("/api/imports", kForm, form({{"file", "noise.mov", "not a film"}}));
  ASSERT_EQ(r.result_int(), 200) << r.body();
  const std::string journal = dir() + "/cache/imports.json";
  std::vector<ImportEntry> kept;
  ASSERT_TRUE(jsonform::fromJSON(slurp(journal), kept));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].wrote, MarkOf(dir() + "/Media/noise.mov"));
  // Ends the first import, which stays in the list as failed; the three resumed below bring the
  // list to four.
  q().StopNow();

  // After a restart: the first file is the one the upload wrote; the
  // second was written over since.
  const std::string media = dir() + "/Media";
  std::ofstream(media + "/other.mov", std::ios::binary) << "no film";
  // The mark is taken from the first version of the file, which is then removed and written anew
  // with other bytes, so the journal's mark no longer fits.
  const std::string stale = MarkOf(media + "/other.mov");
  fs::remove(media + "/other.mov");
  std::ofstream(media + "/other.mov", std::ios::binary) << "the artist's own";
  // A journal naming a file outside Media is not obeyed, marked or not.
  const std::string outside = file("outside.mov", "no film either");
  // The outside entry carries a correct mark, so its place outside Media is the one thing that
  // protects that file.
  const std::string entries = fmt::format(
      R"([{{"id":"noise","path":"{}","name":"noise.mov","bin":"media","bin_name":"Media","wrote":"{}"}},)"
      R"({{"id":"other","path":"{}","name":"other.mov","bin":"media","bin_name":"Media","wrote":"{}"}},)"
      R"({{"id":"outside","path":"{}","name":"outside.mov","bin":"media","bin_name":"Media","wrote":"{}"}}])",
      media + "/noise.mov", kept[0].wrote, media + "/other.mov", stale, outside, MarkOf(outside));
  std::ofstream(journal, std::ios::trunc) << entries;
  tools->held = false;
  q().Resume();
  ASSERT_TRUE(waitFor([](const auto& l) { return allFinal(l, 4); }));
  // Entries 2 and 3 are other.mov and outside.mov, after the stopped upload and the resumed
  // noise.mov. Both are refused as unreadable, so their files survive a real refusal and not
  // merely an import that never ran.
  EXPECT_EQ(q().All()[2].why, "unreadable");
  EXPECT_EQ(q().All()[3].why, "unreadable");
  EXPECT_EQ(namesIn(media), (std::vector<std::string>{"other.mov"}));
  EXPECT_TRUE(fs::exists(outside));
}

}  // namespace
}  // namespace tulvo::projects
