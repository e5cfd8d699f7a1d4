// tulvo-ofx run as a child over pipes, the way the backend drives it: one
// request line written, one reply line read. Its standard error goes to a
// file when one is named.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace tulvo::ofx {

class HelperProcess {
 public:
  explicit HelperProcess(std::vector<std::string> args = {}, const std::string& errors = "") {
    std::signal(SIGPIPE, SIG_IGN);  // a helper that ended makes a failed write
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("no pipes");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (!errors.empty())
      posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<char*> argv = {const_cast<char*>(TULVO_PROGRAM)};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int spawned = posix_spawn(&pid_, TULVO_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (spawned != 0) throw std::runtime_error("tulvo-ofx did not start");
    in_ = in[1];
    out_ = fdopen(out[0], "r");
  }
  ~HelperProcess() { finish(); }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // Writes bytes to the program's input as they are.
  bool write(const std::string& bytes) {
    return ::write(in_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  }

  // The next reply line without its LF; none at the end of the output.
  std::optional<std::string> line() {
    char* buffer = nullptr;
    size_t capacity = 0;
    ssize_t n = getline(&buffer, &capacity, out_);
    std::optional<std::string> got;
    if (n > 0) got = std::string(buffer, size_t(n) - (buffer[n - 1] == '\n' ? 1 : 0));
    free(buffer);
    return got;
  }

  std::optional<std::string> ask(const std::string& request) {
    if (!write(request + "\n")) return std::nullopt;
    return line();
  }

  // Closes the program's input, which asks it to end.
  void endInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }

  // Closes the input and waits: the exit status, or 128 + the signal.
  int finish() {
    if (pid_ < 0) return status_;
    endInput();
    int status = 0;
    waitpid(pid_, &status, 0);
    fclose(out_);
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  std::FILE* out_ = nullptr;
  int status_ = -1;
};

}  // namespace tulvo::ofx
