// A program put first on PATH for a test through a script that notes the
// arguments of each run, a line a run, and runs the real one.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tulvo::testdir {

class NotedProgram {
 public:
  // The script is folder/bin/<name>, running real; PATH is put back when
  // the object goes.
  NotedProgram(const std::string& folder, const std::string& name, const std::string& real)
      : oldPath_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    if (real.empty()) throw std::runtime_error("no " + name + " to note the runs of");
    const std::string bin = folder + "/bin";
    std::filesystem::create_directories(bin);
    runs_ = bin + "/" + name + ".runs";
    std::ofstream(bin + "/" + name)
        << "#!/bin/sh\necho \"$*\" >> '" << runs_ << "'\nexec '" << real << "' \"$@\"\n";
    std::filesystem::permissions(bin + "/" + name, std::filesystem::perms::owner_all);
    ::setenv("PATH", (bin + ":" + oldPath_).c_str(), 1);
  }
  ~NotedProgram() { ::setenv("PATH", oldPath_.c_str(), 1); }
  NotedProgram(const NotedProgram&) = delete;
  NotedProgram& operator=(const NotedProgram&) = delete;

  // The runs so far, each its arguments.
  std::vector<std::string> Runs() const {
    std::vector<std::string> out;
    std::ifstream in(runs_);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  std::string oldPath_, runs_;
};

}  // namespace tulvo::testdir
