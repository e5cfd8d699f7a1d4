/*
 * Checks the search for the folder that holds tulvo/sandbox.py against a temporary tree. The table
 * hands its four starting folders straight to FindClientFrom, while the last test goes through
 * FindClient with the process moved into the tree.
 */
#include "internal/script/client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "internal/testdir/testdir.h"

namespace tulvo::script {
namespace {

namespace fs = std::filesystem;

void client(const std::string& dir) {
  // An ofstream does not make missing folders, so they have to exist before the file is opened.
  fs::create_directories(dir + "/tulvo");
  std::ofstream(dir + "/tulvo/sandbox.py") << "# runner\n";
}

TEST(FindClient, TakesTheFirstFolderThatHoldsTheRunner) {
  testdir::TempDir tmp;
  const std::string app = tmp.path;
  // One tree serves every case, so several folders can match at once: from app/bin the search must
  // give app/bin/python, although app/python holds a runner too.
  fs::create_directories(app + "/web/dist");
  fs::create_directories(app + "/bin");
  fs::create_directories(app + "/work");
  fs::create_directories(app + "/empty");
  client(app + "/python");
  client(app + "/bin/python");
  client(app + "/flagged");

  struct Case {
    std::string client, dist, program, work, want;
  } cases[] = {
      {"", app + "/web/dist", "", "", app + "/python"},
      {"", app + "/web/dist/", "", "", app + "/python"},
      {app + "/flagged", app + "/web/dist", app + "/bin", "", app + "/flagged"},
      // A flag's folder without the runner does not stop the search.
      {app + "/empty", "", app + "/bin", "", app + "/bin/python"},
      {"", "", app + "/work", "", app + "/python"},  // beside the program's folder
      {"", "", "", app + "/work", app + "/python"},
      {"", app + "/empty/web/dist", "", "", ""},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindClientFrom(c.client, c.dist, c.program, c.work), c.want)
        << c.client << " | " << c.dist << " | " << c.program << " | " << c.work;
}

TEST(FindClient, ARelativeFlagIsMadeAbsolute) {
  testdir::TempDir tmp;
  client(tmp / "py");
  const fs::path was = fs::current_path();
  fs::current_path(tmp.path);
  const std::string got = FindClient("py", "");
  // The current folder belongs to the whole process, so it is put back before the check and later
  // tests do not start inside this tree.
  fs::current_path(was);
  EXPECT_EQ(got, fs::path(tmp / "py").lexically_normal().string());
}

}  // namespace
}  // namespace tulvo::script
