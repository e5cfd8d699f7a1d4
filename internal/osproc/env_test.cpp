/*
 * Checks the script environment twice: as a real child prints it, and as the bare list when PATH
 * is empty or unset.
 */
#include "internal/osproc/env.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/osproc/run.h"

namespace tulvo::osproc {
namespace {

using ::testing::ElementsAre;

// Sets PATH for one test and puts the old value back.
class PathIs {
 public:
  explicit PathIs(const char* value) {
    // Copied into a string, because the pointer from getenv may not survive the setenv below.
    if (const char* old = std::getenv("PATH")) old_ = old;
    if (value)
      ::setenv("PATH", value, 1);
    else
      ::unsetenv("PATH");
  }
  ~PathIs() {
    // A PATH that was unset before is unset again, not left empty.
    if (old_)
      ::setenv("PATH", old_->c_str(), 1);
    else
      ::unsetenv("PATH");
  }

 private:
  std::optional<std::string> old_;
};

TEST(ScriptBaseEnv, IsTheWholeEnvironmentOfTheChild) {
  ::setenv("TULVO_SECRET_FOR_TEST", "must not pass", 1);
  Command cmd{.program = "/usr/bin/env", .env = ScriptBaseEnv("/tmp/script folder")};
  Ran ran = osproc::Run({}, ProbeTime, cmd, Collect::output);
  ::unsetenv("TULVO_SECRET_FOR_TEST");
  ASSERT_TRUE(ran.status.ok());
  const std::string path = std::getenv("PATH");
  // Comparing the whole output catches the variable set above, or any other that slips through, as
  // well as a changed order.
  EXPECT_EQ(ran.output,
            "PATH=" + path +
                "\nHOME=/tmp/script folder\nTMPDIR=/tmp/script folder\nTEMP=/tmp/script "
                "folder\nTMP=/tmp/script folder\n");
}

TEST(ScriptBaseEnv, AnEmptyOrMissingPathStaysEmpty) {
  // The cast gives both items of the list one type; null makes PathIs unset PATH.
  for (const char* value : {"", static_cast<const char*>(nullptr)}) {
    PathIs path(value);
    EXPECT_THAT(ScriptBaseEnv("/w"),
                ElementsAre("PATH=", "HOME=/w", "TMPDIR=/w", "TEMP=/w", "TMP=/w"));
  }
}

}  // namespace
}  // namespace tulvo::osproc
