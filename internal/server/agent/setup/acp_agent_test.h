// A small ACP agent program for the sign-in tests, in Python: it writes
// every line it reads to a log, asks the editor something before it
// answers initialize, prints a sign-in page on standard error, and then
// behaves as its mode says: "ok" signs in, "refuse" answers authenticate
// with an error, "early" ends before answering it, "garbage" prints a line
// that is no JSON.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace tulvo::setup::testing {

inline constexpr const char* kAcpAgent = R"(#!/usr/bin/python3
import json, os, sys
mode, log = sys.argv[1], sys.argv[2]
def say(v):
    sys.stdout.write(json.dumps(v) + "\n"); sys.stdout.flush()
def note(line):
    with open(log, "a") as f: f.write(line)
for line in sys.stdin:
    note(line)
    msg = json.loads(line)
    if msg.get("method") == "initialize":
        say({"jsonrpc": "2.0", "method": "session/update", "params": {}})
        say({"jsonrpc": "2.0", "id": "ask-1", "method": "fs/read_text_file", "params": {}})
        note(sys.stdin.readline())
        say({"jsonrpc": "2.0", "id": msg["id"], "result": {"protocolVersion": 1}})
    elif msg.get("method") == "authenticate":
        print("Go to https://auth.test/device?code=XY-12 to sign in", file=sys.stderr, flush=True)
        print("or https://auth.test/second", file=sys.stderr, flush=True)
        if mode == "early": sys.exit(3)
        if mode == "garbage": print("not json", flush=True); continue
        if os.environ.get("HOLD_UNTIL"):
            import time
            while not os.path.exists(os.environ["HOLD_UNTIL"]): time.sleep(0.02)
        if mode == "refuse":
            say({"jsonrpc": "2.0", "id": msg["id"], "error": {"code": -32000, "message": "no browser"}})
        else:
            say({"jsonrpc": "2.0", "id": msg["id"], "result": {}})
)";

// Writes the agent to path, executable.
inline void WriteAcpAgent(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << kAcpAgent;
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

}  // namespace tulvo::setup::testing
