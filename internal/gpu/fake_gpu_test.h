// A fake GPU helper for tests: a python3 script in a temp folder that
// notes each start of it in the file "starts", answers hello with the folder's file "hello" (or a
// live device on protocol 4; "exit" ends it at once), and appends every other request line to the
// file "requests". A frame does what the file "frame" says: "crash" ends the process, "junk"
// answers a line that is no JSON, any other text is refused with that text as the error (a packed
// frame does what the file "packed" says, when there is one); without either it writes its result
// at "out": byte i of a packed picture is i % 251, float i of the canvas is i / 8 and coverage
// value i is 1 - i / 1024.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/testdir/testdir.h"

namespace tulvo::gpu {

inline constexpr char fakeGPUScript[] = R"(#!/usr/bin/env python3
import json, os, struct, sys
here = os.path.dirname(os.path.abspath(__file__))
packs = {"rgb24": 3, "rgb48le": 6, "rgba64le": 8}
def said(name):
    p = os.path.join(here, name)
    return open(p).read() if os.path.exists(p) else None
with open(os.path.join(here, "starts"), "a") as f:
    f.write("%d\n" % os.getpid())
def answer(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()
while True:
    line = sys.stdin.readline()
    if not line:
        break
    req = json.loads(line)
    if req["op"] == "hello":
        hello = said("hello") or json.dumps({"ok": True, "protocol": 4, "adapter": "NVIDIA Fake 9000",
            "backend": "Vulkan", "device_type": "DiscreteGpu", "max_buffer": 2147483648})
        if hello == "exit":
            sys.exit(0)
        answer(hello)
        continue
    with open(os.path.join(here, "requests"), "a") as f:
        f.write(line)
    if req["op"] != "frame":
        answer('{"ok":true}')
        continue
    how = (said("packed") if "pack" in req else None) or said("frame")
    if how == "crash":
        os._exit(3)
    if how == "junk":
        answer("nonsense")
        continue
    if how is not None:
        answer(json.dumps({"ok": False, "error": how}))
        continue
    if not req.get("warm"):
        n = req["w"] * req["h"]
        if "pack" in req:
            size = n * packs[req["pack"]]
            data = (bytes(range(251)) * (size // 251 + 1))[:size]
        else:
            data = struct.pack("<%df" % (3 * n), *[i / 8 for i in range(3 * n)])
            if req["cover"]:
                data += struct.pack("<%df" % n, *[1 - i / 1024 for i in range(n)])
        with open(req["shm"], "r+b") as f:
            f.seek(req["out"])
            f.write(data)
    answer('{"ok":true}')
)";

// A fake helper in its own folder, named by TULVO_GPU_BIN while the fixture
// lasts.
class FakeGPU {
 public:
  FakeGPU() {
    program = dir / "tulvo-gpu";
    std::ofstream(program) << fakeGPUScript;
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    ::setenv("TULVO_GPU_BIN", program.c_str(), 1);
  }
  ~FakeGPU() { ::unsetenv("TULVO_GPU_BIN"); }

  void Say(const std::string& file, const std::string& text) { std::ofstream(dir / file) << text; }
  // Takes back what a file said.
  void Unsay(const std::string& file) { std::filesystem::remove(dir / file); }

  // How many times the helper was started.
  int Starts() const {
    std::ifstream in(dir / "starts");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }

  // The request lines the helper read after hello.
  std::vector<nlohmann::json> Requests() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(dir / "requests");
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }

  testdir::TempDir dir{"gpu"};
  std::string program;
};

}  // namespace tulvo::gpu
