// A project over media made with FFmpeg in a temp folder, for the
// finishing analyses' tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/server/host/host.h"
#include "internal/osproc/look_path.h"
#include "internal/testdir/noted_program.h"
#include "internal/testdir/testdir.h"

namespace tulvo::finish::testing {

// Runs ffmpeg with the arguments and the file made in folder; fails the
// test when it fails. Gives the file's path.
std::string MakeMedia(const std::string& folder, const std::string& name,
                      const std::vector<std::string>& args);

engine::Source SourceOf(const std::string& id, const std::string& file, int64_t w, int64_t h,
                        int64_t frames, bool still = false);

// A project of the sources at 25 frames a second.
struct Project {
  explicit Project(std::vector<engine::Source> sources);
  ~Project();

  server::Server Srv() { return {&host, proj.get()}; }

  testdir::TempDir dir{"tulvo-finish"};
  server::Host host;
  std::shared_ptr<server::Proj> proj = std::make_shared<server::Proj>();
  std::shared_ptr<engine::Engine> eng;
};

// FFmpeg on PATH through a script that notes each run, for one test.
struct CountedFFmpeg : testdir::NotedProgram {
  explicit CountedFFmpeg(const std::string& folder)
      : NotedProgram(folder, "ffmpeg", osproc::LookPath("ffmpeg")) {}
  int Count() const { return static_cast<int>(Runs().size()); }
};

}  // namespace tulvo::finish::testing
