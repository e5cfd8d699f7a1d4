// The evaluation cases of testdata/eval/vectors.json, written by the python
// reference there, and the tolerance they are compared with.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/model/records.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine::testing {

inline std::string evalDir() {
  return std::string(TULVO_SOURCE_DIR) + "/internal/engine/testdata/eval";
}

inline nlohmann::json readJSON(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return nlohmann::json::parse(ss.str());
}

// The cases of one function, e.g. "homography".
inline const nlohmann::json& evalCases(const char* name) {
  static const nlohmann::json all = readJSON(evalDir() + "/vectors.json");
  return all.at(name);
}

// Runs the reference with an argument vector; its exit status.
inline int runReference(const std::string& out) {
  const std::string script = evalDir() + "/reference.py";
  std::vector<std::string> args{"/usr/bin/python3", script, out};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every number of a value, nested lists in order.
inline void numbersOf(const nlohmann::json& j, std::vector<double>& out) {
  if (j.is_array())
    for (const auto& e : j) numbersOf(e, out);
  else
    out.push_back(j.get<double>());
}

// Each number within 1e-9 of the case's scale: the largest wanted number,
// or 1 when they are all smaller.
inline void expectNear(const std::vector<double>& got, const nlohmann::json& want,
                       const nlohmann::json& shown) {
  std::vector<double> w;
  numbersOf(want, w);
  ASSERT_EQ(got.size(), w.size()) << shown.dump();
  double scale = 1;
  for (double v : w) scale = std::max(scale, std::abs(v));
  for (std::size_t i = 0; i < w.size(); ++i)
    EXPECT_NEAR(got[i], w[i], 1e-9 * scale) << "number " << i << " of " << shown.dump();
}

inline Clip clipOf(const nlohmann::json& j) {
  Clip c;
  EXPECT_TRUE(jsonform::fromValue(j, c).ok()) << j.dump();
  return c;
}

}  // namespace tulvo::engine::testing
