/*
 * Checks the one-line description twice: against fixed os-release texts with a fixed kernel, where
 * the whole result is known, and on the running machine, where only its shape can be checked. The
 * fixed cases cover quoting, escapes, a carriage return, an empty PRETTY_NAME and text without
 * fields.
 */
#include "internal/osproc/system.h"

#include <sys/utsname.h>

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tulvo::osproc {
namespace {

using ::testing::EndsWith;

TEST(System, NamesTheDistributionAndKernel) {
  struct Case {
    const char* osRelease;
    const char* want;
  };
  const Case cases[] = {
      {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian "
       "GNU/Linux\"\nVERSION_ID=\"12\"\n",
       "Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64)"},
      {"NAME=Fedora\nVERSION_ID=40\n", "Fedora 40 (kernel 6.1.0-18-amd64)"},
      {"# comment\n\nNAME='Arch Linux'\r\n", "Arch Linux (kernel 6.1.0-18-amd64)"},
      {"PRETTY_NAME=\"Say \\\"hi\\\" \\\\ \\$HOME\"\n",
       "Say \"hi\" \\ $HOME (kernel 6.1.0-18-amd64)"},
      {"PRETTY_NAME=\nVERSION_ID=1.2\n", "Linux 1.2 (kernel 6.1.0-18-amd64)"},
      {"", "Linux (kernel 6.1.0-18-amd64)"},
      {"garbage without equals\n", "Linux (kernel 6.1.0-18-amd64)"},
  };
  // The input is added to the message, since the cases share one expectation.
  for (const Case& c : cases)
    EXPECT_EQ(systemName(c.osRelease, "6.1.0-18-amd64"), c.want) << c.osRelease;
}

TEST(System, ReadsThisMachine) {
  utsname u{};
  ASSERT_EQ(::uname(&u), 0);
  const std::string name = System();
  EXPECT_THAT(name, EndsWith(std::string(" (kernel ") + u.release + ")"));
  // Longer than the suffix alone, so some name stands before it.
  EXPECT_GT(name.size(), std::string(" (kernel )").size() + std::string(u.release).size());
}

}  // namespace
}  // namespace tulvo::osproc
