// A fake plug-in host for tests: a python3 script in a temp folder that
// answers hello with the object in the folder's file "hello" (or
// {"ok":true,"protocol":1}), or, when that file says so, ends at once or
// closes its input first; and these requests:
//   "echo"  answers its own pid and the request line it read;
//   "peek"  answers the "n" bytes at "off" of the file "shm" names;
//   "crash" ends the process; "fork-crash" too, leaving a sleeping child
//   (its pid in the file "sleeper") that holds the output; "answer-exit"
//   answers, then ends; "hang" never answers; "sleep" answers its pid
//   after "s" seconds; "scan" answers the list in the folder's file
//   "plugins" (or none) and notes its pid in the file "scans"; "junk"
//   answers a line
//   that is no JSON; "deep" a list nested 200,000 levels.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "internal/plughost/helper.h"
#include "internal/testdir/testdir.h"

namespace tulvo::plughost {

inline constexpr char fakeScript[] = R"(#!/usr/bin/env python3
import json, os, sys, time
here = os.path.dirname(os.path.abspath(__file__))
def answer(obj):
    sys.stdout.write(json.dumps(obj, ensure_ascii=False) + "\n")
    sys.stdout.flush()
while True:
    line = sys.stdin.readline()
    if not line:
        break
    req = json.loads(line)
    op = req.get("op")
    if op == "hello":
        hello = '{"ok": true, "protocol": 1}'
        if os.path.exists(os.path.join(here, "hello")):
            hello = open(os.path.join(here, "hello")).read()
        if hello == "exit":
            sys.exit(0)
        if hello == "close-input":
            os.close(0)
            answer({"ok": True, "protocol": 1})
            time.sleep(1000)
        sys.stdout.write(hello + "\n")
        sys.stdout.flush()
    elif op == "echo":
        answer({"ok": True, "pid": os.getpid(), "line": line})
    elif op == "peek":
        with open(req["shm"], "rb") as f:
            f.seek(req["off"])
            answer({"ok": True, "bytes": list(f.read(req["n"]))})
    elif op == "crash":
        os._exit(3)
    elif op == "hang":
        time.sleep(1000)
    elif op == "scan":
        plugins = []
        if os.path.exists(os.path.join(here, "plugins")):
            plugins = json.loads(open(os.path.join(here, "plugins")).read())
        open(os.path.join(here, "scans"), "a").write(str(os.getpid()) + "\n")
        answer({"ok": True, "plugins": plugins})
    elif op == "sleep":
        time.sleep(req["s"])
        answer({"ok": True, "pid": os.getpid()})
    elif op == "fork-crash":
        child = os.fork()
        if child == 0:
            time.sleep(1000)
            os._exit(0)
        open(os.path.join(here, "sleeper"), "w").write(str(child))
        os._exit(3)
    elif op == "answer-exit":
        answer({"ok": True})
        os._exit(0)
    elif op == "junk":
        sys.stdout.write("nonsense\n")
        sys.stdout.flush()
    elif op == "deep":
        sys.stdout.write("[" * 200000 + "]" * 200000 + "\n")
        sys.stdout.flush()
)";

// A fake host in its own folder, named by the variable TULVO_FAKE_BIN,
// which is put back when the fixture goes.
class FakeHelper {
 public:
  FakeHelper() : helper("tulvo-fake", "TULVO_FAKE_BIN", 1, "fake host") {
    program = dir / "tulvo-fake";
    std::ofstream(program) << fakeScript;
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    ::setenv("TULVO_FAKE_BIN", program.c_str(), 1);
  }
  ~FakeHelper() { ::unsetenv("TULVO_FAKE_BIN"); }

  // What the next process answers to hello.
  void SayHello(const std::string& text) { std::ofstream(dir / "hello") << text; }

  // This process's shared files of the fake host.
  int SharedFiles() const {
    const std::string prefix = "tulvo-fake-" + std::to_string(::getpid()) + "-";
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(sharedFolder()))
      if (entry.path().filename().string().starts_with(prefix)) ++n;
    return n;
  }

  testdir::TempDir dir{"plughost"};
  std::string program;
  Helper helper;
};

}  // namespace tulvo::plughost
