// Project folders in temp space for the engine's tests, and an outside
// reader of the files the engine writes.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "internal/engine/edit/op.h"
#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/engine/session/request.h"
#include "internal/testdir/testdir.h"

namespace tulvo::engine::testing {

using testdir::TempDir;

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void spit(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline bool there(const std::string& path) { return std::filesystem::exists(path); }

// A 25 fps HD project with one 200-frame source s1 that has picture.
inline Project projectOf() {
  Project p;
  p.id = "p1";
  p.name = "Demo";
  p.fps = 25;
  p.w = 1920;
  p.h = 1080;
  Source s;
  s.id = "s1";
  s.name = "interview";
  s.frames = 200;
  s.fps = 25;
  Media m;
  m.key = "v1";
  m.kind = "video";
  s.media.push_back(m);
  p.sources.push_back(s);
  return p;
}

inline std::unique_ptr<Engine> openIn(const std::string& dir, Project p = projectOf(),
                                      std::vector<Timeline> base = {}) {
  auto e = Engine::Open(std::move(p), std::move(base), dir);
  if (!e) {
    ADD_FAILURE() << "open: " << e.error().message();
    return nullptr;
  }
  return std::move(*e);
}

inline Op insertOp(int64_t at, int64_t len, int64_t in = 0, std::string src = "s1") {
  Op o;
  o.op = "insert";
  o.src = std::move(src);
  o.at = at;
  o.len = len;
  o.in = in;
  o.a = "-";
  return o;
}

inline Request requestOf(std::vector<Op> ops, int64_t base = 0, std::string label = "") {
  Request r;
  r.ops = std::move(ops);
  r.base_revision = base;
  r.label = std::move(label);
  return r;
}

// Applies and insists the engine answered ok.
inline Result applyOK(Engine& e, const std::string& id, Request r) {
  auto got = e.Apply(id, std::move(r));
  if (!got) {
    ADD_FAILURE() << got.error().message();
    return {};
  }
  EXPECT_EQ(got->status, Outcome::ok) << got->error;
  return *got;
}

// Times and stamps replaced, so files can be compared with fixtures.
inline std::string withoutTimes(const std::string& s) {
  static const std::regex rfc(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?Z)");
  static const std::regex stamp(R"(\d{8}T\d{6}Z)");
  return std::regex_replace(std::regex_replace(s, rfc, "<time>"), stamp, "<stamp>");
}

// Runs testdata/folder_check.py over "kind:path" arguments (kinds: laid,
// compact, lines, empty, project) and returns what it printed; empty when
// python's json module reads every file as the engine's layout says.
inline std::string outsideReaderFaults(const std::vector<std::string>& args) {
  std::string cmd = std::string("/usr/bin/python3 ") + TULVO_SOURCE_DIR +
                    "/internal/engine/testdata/folder_check.py";
  for (const std::string& a : args) cmd += " '" + a + "'";
  cmd += " 2>&1";
  std::string printed;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) printed.append(buf, n);
    if (pclose(p) != 0 && printed.empty()) printed = "the reader failed";
  } else {
    printed = "no python";
  }
  return printed;
}

}  // namespace tulvo::engine::testing
