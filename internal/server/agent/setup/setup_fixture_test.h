// A real host on a temp data folder with one project open, for the tests
// of the style files, the settings and the skills.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "internal/server/host/projects_fixture_test.h"

namespace tulvo::setup::testing {

struct Setup : server::testing::HostFixture {
  std::shared_ptr<server::Proj> p;
  void SetUp() override {
    HostFixture::SetUp();
    p = open("demo", "p1", "Demo");
    ASSERT_TRUE(p);
  }
  const server::Server& project() const { return p->View; }
  const server::Server& none() const { return h.Reg.None->View; }
  std::string artistFile() const { return h.App + "/STYLE.md"; }
  std::string projectFile() const { return tmp / "demo/STYLE.md"; }
  static void write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(const std::string& path) { return server::testing::slurp(path); }
};

}  // namespace tulvo::setup::testing
