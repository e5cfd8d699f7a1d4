// tulvo-gpu itself over pipes, on this machine's software adapter.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Ran {
  std::string out;
  int status = -1;
};

// Runs the program with the arguments, writes input to its standard input
// and closes it, and collects all it writes on standard output.
Ran run(const std::string& input, std::vector<std::string> args = {}) {
  int in[2], out[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  std::vector<char*> argv = {const_cast<char*>(TULVO_PROGRAM)};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  EXPECT_EQ(posix_spawn(&pid, TULVO_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  // Small inputs: they fit the pipe, so writing all first cannot block.
  EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(in[1]);
  Ran ran;
  char chunk[4096];
  for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) ran.out.append(chunk, n);
  close(out[0]);
  int status;
  waitpid(pid, &status, 0);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ran;
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TULVO_GPU_SOFTWARE", "1", 1); }
};

const std::string hello = R"({"op":"hello"})";

// The description's keys in order, whatever the adapter's values.
void expectDescription(const std::string& line) {
  std::size_t at = 0;
  for (const char* key : {"{\"adapter\":\"", ",\"backend\":\"Vulkan\"", ",\"device_type\":\"Cpu\"",
                          ",\"max_buffer\":", ",\"ok\":true,\"protocol\":4}\n"}) {
    std::size_t found = line.find(key, at);
    ASSERT_NE(found, std::string::npos) << key << " in " << line;
    at = found + std::strlen(key);
  }
  EXPECT_EQ(at, line.size()) << line;
}

TEST_F(Program, AnswersHelloAndInfoWithTheSortedDescription) {
  Ran served = run(hello + "\n");
  EXPECT_EQ(served.status, 0);
  expectDescription(served.out);
  Ran info = run(hello + "\n", {"info"});
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.out, served.out);  // reads nothing: one line only
}

TEST_F(Program, RefusesTheSoftwareAdapterUnlessAsked) {
  for (const char* v : {static_cast<const char*>(nullptr), "true"}) {
    if (v)
      setenv("TULVO_GPU_SOFTWARE", v, 1);
    else
      unsetenv("TULVO_GPU_SOFTWARE");
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"info"}}) {
      Ran ran = run(hello + "\n", args);
      EXPECT_EQ(ran.status, 2) << (v ? v : "unset");
      EXPECT_TRUE(ran.out.starts_with("{\"error\":\"")) << ran.out;
      EXPECT_NE(ran.out.find("draws in software"), std::string::npos) << ran.out;
      EXPECT_TRUE(ran.out.ends_with("\",\"ok\":false}\n")) << ran.out;
      EXPECT_EQ(std::count(ran.out.begin(), ran.out.end(), '\n'), 1) << ran.out;
    }
  }
}

TEST_F(Program, ServesLinesUntilInputEnds) {
  const std::string bad = R"({"op":"nope"})";
  Ran crlf = run(hello + "\r\n" + bad + "\r\n");
  Ran lf = run(hello + "\n" + bad + "\n");
  EXPECT_EQ(crlf.status, 0);
  EXPECT_EQ(crlf.out, lf.out);
  EXPECT_NE(lf.out.find("{\"error\":\"not a request: unknown variant"), std::string::npos)
      << lf.out;

  Ran blanks = run("\r\n  \n" + hello);
  EXPECT_EQ(blanks.status, 0);
  expectDescription(blanks.out);

  // A line that is not UTF-8 ends the program, unanswered.
  Ran broken = run("{\"op\":\"hello\",\"x\":\"\xc3\x28\"}\n" + hello + "\n");
  EXPECT_EQ(broken.status, 0);
  EXPECT_EQ(broken.out, "");
}

TEST_F(Program, AFailedFrameLeavesItServing) {
  Ran ran = run(R"({"op":"frame","shm":"/nonexistent/tulvo.shm","w":2,"h":2,"out":0,"layers":[]})"
                "\n" +
                hello + "\n");
  EXPECT_EQ(ran.status, 0);
  const std::string failed =
      "{\"error\":\"/nonexistent/tulvo.shm: No such file or directory\",\"ok\":false}\n";
  ASSERT_TRUE(ran.out.starts_with(failed)) << ran.out;
  expectDescription(ran.out.substr(failed.size()));
}

}  // namespace
