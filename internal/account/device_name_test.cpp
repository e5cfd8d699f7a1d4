/*
 * Runs the suffix stripping over a table of host names, then checks that the real machine yields
 * some name.
 */
#include "internal/account/device_name.h"

#include <gtest/gtest.h>

namespace tulvo::account {
namespace {

TEST(DeviceName, DropsTheLocalSuffixesInTurn) {
  struct Case {
    const char *host, *name;
  };
  // "studio.local.lan" keeps ".local" because that suffix is tested first, before ".lan" is gone.
  for (const Case& c :
       {Case{"studio", "studio"}, Case{"studio.local", "studio"}, Case{"studio.lan", "studio"},
        Case{"studio.lan.local", "studio"}, Case{"studio.local.lan", "studio.local"},
        Case{"studio.example.com", "studio.example.com"}, Case{".local", "linux"},
        Case{"", "linux"}})
    EXPECT_EQ(DeviceNameOf(c.host), c.name) << c.host;
  EXPECT_FALSE(DeviceName().empty());
}

}  // namespace
}  // namespace tulvo::account
