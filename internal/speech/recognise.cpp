/*
 * Turns a sound file into a transcript by running an outside process and reading what it prints.
 * Run asks Command for a process, streams its two outputs into separate buffers, and hands
 * standard output to Parse when the process succeeds. On failure the message comes from standard
 * error instead, and the exit code decides whether the error is marked with Unheard. Command
 * prefers the program Helper finds and otherwise writes the embedded script into a temporary
 * folder, which has to outlive the process.
 */
#include "internal/speech/recognise.h"

#include <unistd.h>

#include <fmt/format.h>

#include "internal/osproc/run.h"
#include "internal/plughost/program.h"
#include "internal/safefile/run_folder.h"
#include "internal/speech/recogniser_data.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::speech {

namespace {

// The interpreter Debian's python3-pocketsphinx is installed for.
constexpr const char* kDebianPython = "/usr/bin/python3";

// Standard error is kept up to this much, its end winning.
constexpr size_t kErrKept = 64 * 1024;

// The path comes first and the flag is left out when no language is given: "a.wav" and "fr" give
// a.wav --language fr, while "a.wav" and "" give a.wav alone.
std::vector<std::string> soundArgs(const std::string& wav, const std::string& language) {
  std::vector<std::string> args{wav};
  if (!language.empty()) args.insert(args.end(), {"--language", language});
  return args;
}

}  // namespace

std::string_view RecogniserScript() { return embeddedRecogniser().front().bytes; }

errs::Result<std::string> Helper(const std::vector<std::string>& dirs) {
  return plughost::FindProgram("tulvo-speech", "TULVO_SPEECH", dirs);
}

errs::Result<Prepared> Command(const std::string& wav, const std::string& language,
                               const std::vector<std::string>& dirs) {
  auto program = Helper(dirs);
  if (!program) return program.error();
  Prepared p;
  // Empty text is a successful answer meaning that no program was found, so it leads to the
  // embedded script and not to an error.
  if (!program->empty()) {
    p.cmd = {.program = *program, .args = soundArgs(wav, language)};
    return p;
  }
  // Never in the project or its cache: a file planted there would run as
  // the artist.
  auto folder = std::make_shared<safefile::RunFolder>();
  if (auto st = safefile::MakeRunFolder(*folder, "tulvo-speech", "the speech recogniser",
                                        "recogniser.py", RecogniserScript());
      !st)
    return st.error();
  // -I makes Python ignore its environment variables, the user's site folder and the script's own
  // folder when it looks for modules.
  std::vector<std::string> args{"-I", folder->path + "/recogniser.py"};
  for (std::string& a : soundArgs(wav, language)) args.push_back(std::move(a));
  p.cmd = {.program = ::access(kDebianPython, X_OK) == 0 ? kDebianPython : "python3",
           .args = std::move(args)};
  // The folder travels with the command because Python opens the script only after it starts; Run
  // holds both until the stream has ended.
  p.folder = std::move(folder);
  return p;
}

errs::Error Unheard(errs::Error err) {
  return errs::WithReason(std::move(err), std::string(kLacksLanguage));
}

bool IsUnheard(const errs::Error& err) { return err.reason() == kLacksLanguage; }

errs::Result<Heard> Run(std::stop_token stop, std::chrono::nanoseconds limit,
                        const std::string& wav, const std::string& language,
                        const std::vector<std::string>& dirs) {
  auto prepared = Command(wav, language, dirs);
  if (!prepared) return prepared.error();
  osproc::Command& cmd = prepared->cmd;
  osproc::KillTree(cmd);
  std::string out, err;
  errs::Status st = osproc::Stream(
      std::move(stop), limit, cmd, [&](std::string_view b) { out.append(b); },
      [&](std::string_view b) {
        err.append(b);
        // Cutting at twice the limit spares a move of the buffer on each chunk: at 131,073 bytes
        // the first 65,537 go and the newest 65,536 stay.
        if (err.size() > 2 * kErrKept) err.erase(0, err.size() - kErrKept);
      });
  if (!st) {
    std::string said = textfmt::TrimSpace(err);
    if (said.empty()) said = st.error().message();
    // The text is already trimmed, so the last newline stands before the last line with words:
    // "warming up\nno model for fr\n" gives "no model for fr".
    if (size_t nl = said.rfind('\n'); nl != std::string::npos)
      said = textfmt::TrimSpace(std::string_view(said).substr(nl + 1));
    errs::Error stopped(fmt::format("speech recognition stopped: {}", said));
    auto code = osproc::ExitCodeOf(st.error());
    if (code == 3 || code == 4) return Unheard(std::move(stopped));
    return stopped;
  }
  auto heard = Parse(out);
  if (heard && heard->engine.empty()) heard->engine = "os";
  return heard;
}

}  // namespace tulvo::speech
