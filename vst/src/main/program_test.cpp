// tulvo-vst itself over pipes, with the test plug-ins built beside it.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Handed to posix_spawn, so that what SetUp changes in the environment reaches the program.
extern char** environ;

namespace {

using nlohmann::json;

// The folder of the test plug-ins, given by the build as a macro.
const std::string plugins = TULVO_VST_PLUGINS;

// What one finished run left: its output lines without their line feeds, and its exit status, or
// 128 plus the signal number if a signal ended it.
struct Ran {
  std::vector<std::string> lines;
  int status = -1;
};

// Starts the program with the arguments, its standard input and output on
// pipes: *to writes to it, *from reads from it.
pid_t spawn(std::vector<std::string> args, int* to, int* from) {
  // The program reads from in[0] and writes to out[1]; the test keeps the other two ends.
  int in[2], out[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // The actions run in the order they were added, so the ends are first copied to 0 and 1 and then
  // all four originals are closed. If the program kept in[1], it would hold its own input open and
  // never see it end.
  for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  std::vector<char*> argv = {const_cast<char*>(TULVO_PROGRAM)};
  // args was taken by value, so these pointers lead to writable strings that live until the spawn
  // is done.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, TULVO_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The test must drop the program's ends: with out[1] still open here, reading the output would
  // never reach its end.
  close(in[0]);
  close(out[1]);
  *to = in[1];
  *from = out[0];
  return pid;
}

// Runs the program with the arguments, writes input to its standard input
// and closes it, and collects the lines it writes on standard output.
Ran run(const std::string& input, std::vector<std::string> args = {}) {
  int to, from;
  pid_t pid = spawn(std::move(args), &to, &from);
  // Small inputs: they fit the pipe, so writing all first cannot block.
  EXPECT_EQ(write(to, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  // This is the end of input that lets the program finish; without it the read below would wait
  // forever.
  close(to);
  std::string all;
  char chunk[4096];
  // Reads to the end before waiting for the process, so a long reply can't leave the program stuck
  // on a full pipe while the test waits for it to exit.
  for (ssize_t n; (n = read(from, chunk, sizeof chunk)) > 0;) all.append(chunk, n);
  close(from);
  int status;
  waitpid(pid, &status, 0);
  Ran ran;
  // The shell's way of telling a signal from an exit code: an abort, signal 6, gives 134.
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  for (std::size_t at = 0; at < all.size();) {
    std::size_t end = all.find('\n', at);
    EXPECT_NE(end, std::string::npos) << "a reply without its line feed: " << all.substr(at);
    // A last piece without a line feed has already failed the check above and is not added as a
    // line.
    if (end == std::string::npos) break;
    ran.lines.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return ran;
}

// The program kept running between requests, for a test that changes
// things on disk between them.
class Live {
 public:
  Live() {
    int to, from;
    pid_ = spawn({}, &to, &from);
    to_ = fdopen(to, "w");
    from_ = fdopen(from, "r");
  }
  // Closing to_ ends the program's input, on which it exits; only then can waitpid return.
  ~Live() {
    std::fclose(to_);
    std::fclose(from_);
    int status;
    waitpid(pid_, &status, 0);
  }
  // Sends one request and waits for its one reply line. The request must bring its own line feed,
  // as scanLine and renderLine do.
  std::string ask(const std::string& line) {
    std::fputs(line.c_str(), to_);
    // Without the flush the request could stay in the stdio buffer while getline waits for an
    // answer to it.
    std::fflush(to_);
    char* reply = nullptr;
    std::size_t cap = 0;
    // With a null pointer and a capacity of 0, getline allocates the buffer itself; it has to be
    // freed even when nothing was read.
    ssize_t n = getline(&reply, &cap, from_);
    // Cuts the line feed. If the program has ended, the reply is the empty text.
    std::string text = n > 0 ? std::string(reply, static_cast<std::size_t>(n - 1)) : "";
    std::free(reply);
    return text;
  }

 private:
  pid_t pid_ = 0;
  std::FILE* to_ = nullptr;
  std::FILE* from_ = nullptr;
};

std::string scanLine(std::vector<std::string> dirs = {plugins}) {
  return json{{"op", "scan"}, {"dirs", dirs}}.dump() + "\n";
}

// in and out are byte offsets into the shared file. The all-ones default for out stands for the
// place right behind the input, whose two planes of 4-byte floats take 8 * frames bytes: 384000
// for 48000 frames.
std::string renderLine(const std::string& plugin, const json& params, std::uint64_t frames,
                       const std::string& shm, std::uint64_t in = 0, std::uint64_t out = ~0ull) {
  return json{{"op", "render"},   {"plugin", plugin},
              {"params", params}, {"rate", 48000},
              {"frames", frames}, {"shm", shm},
              {"in", in},         {"out", out == ~0ull ? 8 * frames : out}}
             .dump() +
         "\n";
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    // The spawned program inherits the environment, so it is fixed here: a VST3_PATH set on the
    // machine must not reach it.
    setenv("TULVO_VST3_ONLY", "1", 1);
    unsetenv("VST3_PATH");
    unsetenv("TULVO_VST3_PATH");
    char tmpl[] = "/tmp/tulvo-vst-test-XXXXXX";
    // mkdtemp replaces the X characters in tmpl itself, which is why it is a writable array and
    // not a pointer to a literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

  // A shared file of the given floats followed by room for as many more.
  std::string shared(const std::vector<float>& planes, std::size_t bytes = ~std::size_t{0}) {
    // The counter gives each file of a test its own name.
    std::string path = dir_ + "/sound" + std::to_string(files_++) + ".shm";
    std::ofstream f(path, std::ios::binary);
    std::string data(reinterpret_cast<const char*>(planes.data()), planes.size() * 4);
    // Without bytes the length doubles, which leaves zeros where the output goes. With bytes the
    // file gets exactly that length, even one shorter than the data.
    data.resize(bytes == ~std::size_t{0} ? 2 * data.size() : bytes, '\0');
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    return path;
  }

  // Reads the two output planes from their default place behind the input: the left plane comes
  // first and the right one starts at index frames.
  static std::vector<float> output(const std::string& path, std::size_t frames) {
    std::ifstream f(path, std::ios::binary);
    std::vector<float> out(2 * frames);
    f.seekg(static_cast<std::streamoff>(8 * frames));
    f.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(8 * frames));
    return out;
  }

  std::string dir_;
  int files_ = 0;
};

// Gives a pointer into the list, so it is good only as long as the list is; null if no entry has
// the name.
const json* named(const json& list, const std::string& name) {
  for (const json& p : list)
    if (p["name"] == name) return &p;
  return nullptr;
}

TEST_F(Program, AnswersHelloWithProtocolOneAndEndsWithItsInput) {
  // Blank lines get no reply; a line that is not UTF-8 is refused like any
  // other bad line; the last line may lack its line feed.
  Ran ran = run(
      "\n   "
      "\r\n{\"op\":\"hello\"}\r\n{\"op\":\"frame\"}\n{\"op\":\"\xc3\x28\"}\n{\"op\":\"hello\"}");
  EXPECT_EQ(ran.status, 0);
  // Six lines go in, and the two blank ones give no reply, one of them even with spaces and a
  // carriage return.
  ASSERT_EQ(ran.lines.size(), 4u);
  EXPECT_EQ(ran.lines[0], R"({"ok":true,"protocol":1})");
  // Only the start is compared; the rest of the message is left open.
  EXPECT_TRUE(ran.lines[1].starts_with(R"({"error":"not a request: unknown variant `frame`)"))
      << ran.lines[1];
  EXPECT_EQ(ran.lines[2], R"({"error":"not a request: the line is not UTF-8","ok":false})");
  EXPECT_EQ(ran.lines[3], ran.lines[0]);
}

TEST_F(Program, ScanListsTheBundlesAndTheirParameters) {
  // The second request names no folders at all, yet must bring back the full list of the first.
  Ran ran = run(scanLine({plugins, "/nonexistent/Gone.vst3"}) + scanLine({}));
  EXPECT_EQ(ran.status, 0);
  ASSERT_EQ(ran.lines.size(), 2u);
  json reply = json::parse(ran.lines[0]);
  // The JSON library keeps object keys sorted, so writing the parsed reply out again gives the
  // same text only if the program sorted them too and added no spaces.
  EXPECT_EQ(ran.lines[0], reply.dump()) << "keys in byte order, compact";
  EXPECT_EQ(ran.lines[1], ran.lines[0]) << "the list lasts for the process";
  ASSERT_EQ(reply["ok"], true);
  const json& list = reply["plugins"];

  std::vector<std::string> names;
  for (const json& p : list) names.push_back(p["name"]);
  // Folder entries in byte order, the instrument left out, the given path last.
  EXPECT_EQ(names, (std::vector<std::string>{"Tulvo Test Crash", "Tulvo Test Delay",
                                             "Tulvo Test Gain", "NoFactory.vst3", "Tulvo Test Flip",
                                             "Tulvo Test Probe", "Gone.vst3"}));

  const json* gain = named(list, "Tulvo Test Gain");
  ASSERT_TRUE(gain);
  // Compares the whole record at once. The library sorts the keys here, so their order differs
  // from the one record_json writes.
  EXPECT_EQ(
      gain->dump(),
      "{\"file\":\"" + plugins +
          "/Gain.vst3\",\"format\":\"vst3\",\"group\":\"Fx|Dynamics\","
          "\"id\":\"vst3:7A1B0001111122223333444455556666\",\"name\":\"Tulvo Test "
          "Gain\",\"params\":["
          R"({"default":0,"kind":"number","label":"Gain","max":16,"min":-48,"name":"gain","units":"dB"},)"
          R"({"default":false,"kind":"bool","label":"Invert","name":"invert"},)"
          R"({"choices":["Both","Left","Right"],"default":0,"kind":"choice","label":"Channels","name":"channels"},)"
          R"({"default":0,"kind":"int","label":"Halvings","max":4,"min":0,"name":"halvings"}],)"
          R"("vendor":"Tulvo Tests","version":"1.0.0"})");
  // Numbers keep the ten digits the host layer writes them with.
  const json* probe = named(list, "Tulvo Test Probe");
  ASSERT_TRUE(probe);
  // A sixth and a third, each cut to ten significant digits.
  EXPECT_EQ(
      (*probe)["params"].dump(),
      R"([{"default":0.1666666667,"kind":"number","label":"Level","max":0.3333333333,"min":0,"name":"level"}])");
  const json* delay = named(list, "Tulvo Test Delay");
  ASSERT_TRUE(delay);
  EXPECT_EQ((*delay)["latency"], 64);
  // A plug-in without parameters still has the key, with an empty array; the broken ones below
  // have no such key.
  EXPECT_EQ((*delay)["params"], json::array());

  struct Broken {
    const char* name;
    const char* error;
  } broken[] = {{"NoFactory.vst3", "it isn't a VST3 plug-in"},
                {"Gone.vst3", "its library is missing"}};
  for (const Broken& b : broken) {
    const json* p = named(list, b.name);
    ASSERT_TRUE(p) << b.name;
    EXPECT_EQ((*p)["error"], b.error);
    // With no class to take an id from, the id is made of the prefix and the file path.
    EXPECT_EQ((*p)["id"], "vst3:" + (*p)["file"].get<std::string>());
    EXPECT_FALSE(p->contains("params"));
  }

  Ran listed = run("", {"list", plugins});
  EXPECT_EQ(listed.status, 0);
  ASSERT_EQ(listed.lines.size(), 1u);
  // The list mode prints a bare array without the "ok" wrapper. It has six entries and not seven
  // because the missing path isn't among its arguments.
  EXPECT_EQ(json::parse(listed.lines[0]).size(), 6u);
  Ran empty = run("", {"list"});
  EXPECT_EQ(empty.lines, std::vector<std::string>{"[]"});
}

TEST_F(Program, KeepsWhatEachPathGaveForTheProcess) {
  // A bundle without its library, and one whose library comes only after
  // the first scan: both keep the load error while the process lasts.
  const std::string empty = dir_ + "/Empty.vst3", late = dir_ + "/Late.vst3";
  std::filesystem::create_directories(empty + "/Contents");
  std::filesystem::create_directories(late + "/Contents/x86_64-linux");
  // One process has to serve both scans, since the list lives only in its memory.
  Live live;
  std::string first = live.ask(scanLine({dir_}));
  std::filesystem::copy_file(plugins + "/Gain.vst3/Contents/x86_64-linux/Gain.so",
                             late + "/Contents/x86_64-linux/Late.so");
  // The library is in place by now, but the path already has a record and so isn't loaded again.
  EXPECT_EQ(live.ask(scanLine({dir_})), first);
  json list = json::parse(first)["plugins"];
  ASSERT_EQ(list.size(), 2u) << list;
  for (const json& p : list) EXPECT_EQ(p["error"], "its library is missing") << p;
  // A new process loads the repaired one.
  Ran again = run(scanLine({late}));
  ASSERT_EQ(again.lines.size(), 1u);
  // The parsed list is a temporary that is gone after this statement, so the pointer is only
  // compared with null and not kept.
  EXPECT_NE(named(json::parse(again.lines[0])["plugins"], "Tulvo Test Gain"), nullptr)
      << again.lines[0];
}

TEST_F(Program, RendersThroughThePlugIns) {
  constexpr std::size_t n = 48000;
  std::vector<float> planes(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    // The channels differ in frequency and height, so planes that were swapped or mixed would not
    // match the expected output.
    planes[i] = 0.8f * static_cast<float>(std::sin(2 * M_PI * 440 * i / 48000.0));
    planes[n + i] = 0.4f * static_cast<float>(std::cos(2 * M_PI * 100 * i / 48000.0));
  }
  const float half = static_cast<float>(std::pow(10.0, -6 / 20.0));  // -6 dB, about a half
  // In the second case invert flips the sign, two halvings leave a quarter, and channel choice 1
  // is "Left", so the right plane must be silent. A gain of 100 is held at the maximum of 16 dB, a
  // factor of 10^(16/20), about 6.31.
  struct Case {
    const char* id;
    json params;
    float left, right;  // the output as a multiple of the input
  } cases[] = {
      {"vst3:7A1B0001111122223333444455556666", {{"gain", -6}}, half, half},
      {"vst3:7A1B0001111122223333444455556666",
       {{"invert", true}, {"halvings", 2}, {"channels", 1}},
       -0.25f,
       0},
      {"vst3:7A1B0001111122223333444455556666", json::object(), 1, 1},
      // Choices round halves away from zero and stay within their steps;
      // numbers stay within their range.
      {"vst3:7A1B0001111122223333444455556666", {{"channels", 1.5}}, 0, 1},
      {"vst3:7A1B0001111122223333444455556666", {{"channels", -3}}, 1, 1},
      {"vst3:7A1B0001111122223333444455556666", {{"gain", 100}}, 6.3095734f, 6.3095734f},
      {"vst3:7A1B0101111122223333444455556666", json::object(), 1, 1},  // the delay, shifted out
      {"vst3:7A1B0201111122223333444455556666", json::object(), -1, -1},
  };
  // The scan has to come first: a new process starts with an empty list, and a render finds its
  // plug-in there by id.
  std::string input = scanLine();
  std::vector<std::string> files;
  for (const Case& c : cases) {
    // A file for each case, so that the output of one render can't pass for that of another. They
    // are read only after the program has ended.
    files.push_back(shared(planes));
    input += renderLine(c.id, c.params, n, files.back());
  }
  Ran ran = run(input);
  EXPECT_EQ(ran.status, 0);
  // One reply for the scan, then one for each case in order.
  ASSERT_EQ(ran.lines.size(), 1 + std::size(cases));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    ASSERT_EQ(ran.lines[1 + k], R"({"ok":true})") << c.id << " " << c.params;
    std::vector<float> out = output(files[k], n);
    // Counts the bad samples instead of checking each one, so a failing case reports once and not
    // up to 96000 times.
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // The tolerance grows with gains above 1, as float rounding does: at a factor of 6.3 it is
      // about 6.3e-6. For smaller factors it stays at 1e-6.
      wrong += std::fabs(out[i] - c.left * planes[i]) > 1e-6f * std::fmax(1, std::fabs(c.left));
      wrong += std::fabs(out[n + i] - c.right * planes[n + i]) >
               1e-6f * std::fmax(1, std::fabs(c.right));
    }
    EXPECT_EQ(wrong, 0u) << c.id << " " << c.params << ": first out " << out[1] << " for "
                         << planes[1];
  }
}

TEST_F(Program, RunsSilenceFirstThenTheSoundInBlocksWithTheChangesUpFront) {
  // Chosen so that the sound doesn't fill whole blocks: 1000 is 512 plus 488.
  constexpr std::size_t n = 1000;
  std::string file = shared(std::vector<float>(2 * n, 0.0f));
  Ran ran = run(scanLine() +
                renderLine("vst3:7A1B0401111122223333444455556666", {{"level", 0.25}}, n, file));
  ASSERT_EQ(ran.lines.size(), 2u);
  ASSERT_EQ(ran.lines[1], R"({"ok":true})");
  std::vector<float> out = output(file, n);
  // 8192 samples of silence in 16 blocks, then blocks of 512 and 488.
  for (std::size_t k = 0; k < n; ++k) {
    // The left plane must start at 8192, the length of the lead-in, and rise by one for each
    // frame, so a skipped or repeated sample would show.
    ASSERT_EQ(out[k], 8192.0f + k) << k;
    // The right plane steps from 1512 to 1488 at frame 512, where the shorter last block starts.
    ASSERT_EQ(out[n + k], 1000 + (k < 512 ? 512 : 488)) << k;
  }
}

TEST_F(Program, AnswersFailuresAndGoesOn) {
  const std::string gain = "vst3:7A1B0001111122223333444455556666";
  // Two planes of 1000 frames are 8000 bytes, so a request needs 16000 bytes with its output
  // behind the input.
  std::vector<float> ok(2 * 1000, 0.5f);
  // The file of 15999 bytes is one byte short. The output offset 4000 would end inside the file,
  // but it overlaps the input in bytes 0 to 7999 and is refused with the same text. Ids and field
  // names holding a zero byte must be refused as well, not cut at the zero.
  struct Case {
    std::string line;
    std::string error;
  } cases[] = {
      {R"({"op":"render","plugin":"x","frames":1,"shm":"/s","in":0,"out":8})"
       "\n",
       "not a request: missing field `rate`"},
      {renderLine("vst3:00000000000000000000000000000000", json::object(), 1000, shared(ok)),
       "no such plug-in, or it can't be used"},
      {renderLine(gain, {{"volume", 1}}, 1000, shared(ok)), "it has no field volume"},
      {renderLine(gain, json::object(), 1000, shared(ok, 15999)),
       "the sound doesn't fit the shared file"},
      {renderLine(gain, json::object(), 1000, shared({}, 0)),
       "the sound doesn't fit the shared file"},
      {renderLine(gain, json::object(), 1000, shared(ok), 0, 4000),
       "the sound doesn't fit the shared file"},
      {renderLine(gain, json::object(), 1000, dir_ + "/missing.shm"),
       "the shared file: No such file or directory"},
      {renderLine(gain + std::string(1, '\0'), json::object(), 1000, shared(ok)),
       "a bad plug-in id"},
      {renderLine(gain, {{std::string("ga\0in", 5), 1}}, 1000, shared(ok)), "a bad field"},
      {renderLine("vst3:" + plugins + "/NoFactory.vst3", json::object(), 1000, shared(ok)),
       "it isn't a VST3 plug-in"},
  };
  std::string input = scanLine();
  for (const Case& c : cases) input += c.line;
  // A plain request at the end shows that the program still answers after all the failures.
  input += "{\"op\":\"hello\"}\n";
  Ran ran = run(input);
  EXPECT_EQ(ran.status, 0);
  // The scan and the closing hello make the two extra replies.
  ASSERT_EQ(ran.lines.size(), 2 + std::size(cases));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    json reply = json::parse(ran.lines[1 + k]);
    EXPECT_EQ(reply["ok"], false) << cases[k].line;
    // Compares only the beginning, so a message may go on with more detail.
    EXPECT_TRUE(reply["error"].get<std::string>().starts_with(cases[k].error))
        << cases[k].line << " gave " << reply["error"];
  }
  EXPECT_EQ(ran.lines.back(), R"({"ok":true,"protocol":1})");
}

// The program keeps the file mapped between renders: each render must still
// reach the file the name leads to at its length of the moment.
TEST_F(Program, RendersIntoTheFileTheNameLeadsToNow) {
  constexpr std::size_t n = 1000;
  const float half = static_cast<float>(std::pow(10.0, -6 / 20.0));
  const std::string gain = "vst3:7A1B0001111122223333444455556666";
  // True only if all 2 * n floats at byte offset out equal from times the -6 dB factor. A file
  // that is too short leaves zeros in got and so gives false.
  auto halved = [&](const std::string& path, std::uint64_t out, float from) {
    std::ifstream f(path, std::ios::binary);
    std::vector<float> got(2 * n);
    f.seekg(static_cast<std::streamoff>(out));
    f.read(reinterpret_cast<char*>(got.data()), static_cast<std::streamsize>(8 * n));
    return std::count_if(got.begin(), got.end(), [&](float v) {
             return std::fabs(v - from * half) < 1e-6f;
           }) == static_cast<long>(got.size());
  };
  auto fill = [&](const std::string& path, float value) {
    std::vector<float> planes(2 * n, value);
    // Opened for reading and writing, which neither empties the file nor replaces it: only the
    // input planes change, and the length stays.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.write(reinterpret_cast<const char*>(planes.data()), static_cast<std::streamsize>(8 * n));
  };
  // A single process for all the renders, because the test is about what it keeps from one to the
  // next.
  Live vst;
  ASSERT_TRUE(json::parse(vst.ask(scanLine()))["ok"]);
  const std::string path = shared(std::vector<float>(2 * n, 0.5f));
  const std::string render = renderLine(gain, {{"gain", -6}}, n, path);
  ASSERT_EQ(vst.ask(render), R"({"ok":true})");
  EXPECT_TRUE(halved(path, 8 * n, 0.5f));

  // Another file put in its place; the first, kept under another name, is
  // not written.
  const std::string old = dir_ + "/old.shm";
  // The hard link keeps the first file reachable once the name leads elsewhere.
  ASSERT_EQ(link(path.c_str(), old.c_str()), 0);
  // The rename swaps in a new file with the input 0.25 under the same name, so the same request
  // line now has to give a different output.
  ASSERT_EQ(std::rename(shared(std::vector<float>(2 * n, 0.25f)).c_str(), path.c_str()), 0);
  ASSERT_EQ(vst.ask(render), R"({"ok":true})");
  EXPECT_TRUE(halved(path, 8 * n, 0.25f));
  EXPECT_TRUE(halved(old, 8 * n, 0.5f)) << "the replaced file was written";

  // Emptied and grown back to its length, then a new input.
  ASSERT_EQ(truncate(path.c_str(), 0), 0);
  // The length ends up where it was, so comparing lengths alone would not show the change. Growing
  // fills the file with zeros, so the earlier output can't be mistaken for a new one.
  ASSERT_EQ(truncate(path.c_str(), 16 * n), 0);
  fill(path, 0.125f);
  ASSERT_EQ(vst.ask(render), R"({"ok":true})");
  EXPECT_TRUE(halved(path, 8 * n, 0.125f));

  // Grown, the output past the old end.
  ASSERT_EQ(truncate(path.c_str(), 24 * n), 0);
  // The output now goes to bytes 16000 to 23999, which did not exist at the render before.
  ASSERT_EQ(vst.ask(renderLine(gain, {{"gain", -6}}, n, path, 0, 16 * n)), R"({"ok":true})");
  EXPECT_TRUE(halved(path, 16 * n, 0.125f));

  // Shortened below what the request needs: refused, not read past the end.
  ASSERT_EQ(truncate(path.c_str(), 16 * n - 1), 0);
  EXPECT_EQ(vst.ask(render), R"({"error":"the sound doesn't fit the shared file","ok":false})");
  ASSERT_EQ(truncate(path.c_str(), 16 * n), 0);
  fill(path, 1);
  // The refusal must not last: once the length is back, the same request works again.
  ASSERT_EQ(vst.ask(render), R"({"ok":true})");
  EXPECT_TRUE(halved(path, 8 * n, 1));
}

// The scan itself survives this plug-in, so the abort comes only with the render, which runs in
// the program's own process and takes it down.
TEST_F(Program, APlugInThatAbortsEndsTheProgram) {
  std::vector<float> ok(2 * 100, 0.5f);
  Ran ran =
      run(scanLine() +
          renderLine("vst3:7A1B0301111122223333444455556666", json::object(), 100, shared(ok)) +
          "{\"op\":\"hello\"}\n");
  EXPECT_EQ(ran.status, 128 + SIGABRT);
  // The render gets no reply, and the hello behind it is never answered.
  EXPECT_EQ(ran.lines.size(), 1u) << "only the scan is answered";
}

// A module that aborts as it loads, a FIFO named as one and one that prints
// on standard output cost only themselves: the others are listed and the
// answers stay in step.
TEST_F(Program, AScanListsTheOthersBesideModulesThatMisbehave) {
  namespace fs = std::filesystem;
  const std::string unruly = TULVO_VST_UNRULY;
  // Links bring the modules together in one folder for a single scan; they pass for bundles
  // because the folder check follows links.
  fs::create_directory_symlink(plugins + "/Gain.vst3", dir_ + "/Gain.vst3");
  fs::create_directory_symlink(unruly + "/AbortsAtLoad.vst3", dir_ + "/AbortsAtLoad.vst3");
  fs::create_directory_symlink(unruly + "/Prints.vst3", dir_ + "/Prints.vst3");
  // A FIFO isn't a folder, so its name alone makes it a candidate. Opening one for reading
  // normally waits for a writer, and the scan must report it instead of hanging there.
  ASSERT_EQ(mkfifo((dir_ + "/Fifo.vst3").c_str(), 0600), 0);
  Live live;
  const json list = json::parse(live.ask(scanLine({dir_})))["plugins"];
  // A null error means that the plug-in must be listed without an error key.
  const struct {
    const char* name;
    const char* error;
  } cases[] = {{"AbortsAtLoad.vst3", "it crashed while it was scanned (Aborted)"},
               {"Fifo.vst3", "its library isn't a regular file"},
               {"Tulvo Test Gain", nullptr},
               {"Tulvo Test Prints", nullptr}};
  for (const auto& c : cases) {
    const json* p = named(list, c.name);
    ASSERT_TRUE(p) << c.name << " in " << list;
    if (c.error)
      EXPECT_EQ((*p)["error"], c.error) << *p;
    else
      EXPECT_FALSE(p->contains("error")) << *p;
  }
  // ask reads exactly one line, so any text that Prints.vst3 had slipped into the output would
  // turn up here in place of the hello reply.
  EXPECT_EQ(live.ask("{\"op\":\"hello\"}\n"), R"({"ok":true,"protocol":1})");
}

}  // namespace
