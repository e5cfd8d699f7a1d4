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

#include "gpu/src/engine/frame_test.h"
#include "internal/gpu/wire/form.h"
#include "internal/gpu/wire/records.h"
#include "internal/jsonform/record.h"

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

// Pictures the kernels cannot read within their bytes are refused, and
// the helper stays up to draw the next frame: a binding of no bytes once
// ended it.
TEST_F(Program, RefusesPicturesItCannotReadAndDrawsTheNextFrame) {
  using namespace tulvo::gpu;
  constexpr std::uint32_t W = 4, H = 4;
  constexpr std::uint64_t out = 4096;
  tulvo::gpu::testing::SharedFile shm(8192);
  // Full-range white: luma 255, neutral chroma.
  auto [form, known] = FormOf("yuv420p", W, H, "bt709", true);
  ASSERT_TRUE(known);
  ASSERT_EQ(form.size, 24u);
  std::vector<std::uint8_t> raw(16, 255);
  raw.resize(24, 128);
  shm.put(0, raw);
  const wireLayer good{.pic = {.w = W, .h = H, .fmt = "yuv", .yuv = form},
                       .rect = {0, 0, W, H},
                       .crop = {0, 0, 1, 1},
                       .xs = {wireXf{.w = W, .h = H, .cx = W / 2.0, .cy = H / 2.0}},
                       .af = 1};
  using Change = void (*)(wireLayer&);
  const struct {
    Change change;
    const char* refusal;
  } cases[] = {
      {[](wireLayer& l) { l.pic.yuv->size = 0; },
       "plane 0 of a yuv picture ends at byte 16, past its 0 bytes"},
      {[](wireLayer& l) { l.pic.yuv->size = 22; },
       "plane 2 of a yuv picture ends at byte 24, past its 22 bytes"},
      {[](wireLayer& l) { l.pic.yuv->stride[1] = 0; },
       "plane 1 of a yuv picture has a stride of 0, less than its rows of 2 bytes"},
      // Past what the kernel's 32-bit offsets reach.
      {[](wireLayer& l) { l.pic.yuv->off[2] = 0xFFFFFFFF; },
       "plane 2 of a yuv picture ends at byte 4294967299, past its 24 bytes"},
      {[](wireLayer& l) { l.pic.yuv->bytes = 0; }, "a yuv picture of 0 bytes a sample, not 1 or 2"},
      {[](wireLayer& l) { l.pic.yuv->sx = 2; },
       "a yuv picture's chroma subsampled 2 and 1 times, not 0 or 1 each"},
      {[](wireLayer& l) { l.pic.h = 0; }, "a 4×0 picture has no pixels"},
      {[](wireLayer& l) { l.pic = {.off = 0, .w = 0, .h = H, .fmt = "f32"}; },
       "a 0×4 picture has no pixels"},
  };
  // Without cover the picture is decoded onto the canvas itself; with it,
  // through the picture buffer.
  std::string input, want;
  for (bool cover : {false, true}) {
    const wire frame{
        .shm = shm.path(), .w = W, .h = H, .cover = cover, .out = out, .layers = {good}};
    for (const auto& c : cases) {
      wire bad = frame;
      c.change(bad.layers[0]);
      input += tulvo::jsonform::toJSON(bad) + "\n" + tulvo::jsonform::toJSON(frame) + "\n";
      want += "{\"error\":\"" + std::string(c.refusal) + "\",\"ok\":false}\n{\"ok\":true}\n";
    }
  }
  Ran ran = run(input);
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, want);
  // The last frame drew the white picture, fully covered.
  const std::vector<float> drawn = shm.at<float>(out, std::size_t{W} * H * 4);
  for (std::size_t i = 0; i < drawn.size(); ++i) EXPECT_NEAR(drawn[i], 1.0f, 1e-3f) << i;
}

}  // namespace
