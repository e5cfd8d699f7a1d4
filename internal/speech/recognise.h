// Hearing a sound file: the speech program named by TULVO_SPEECH, or
// tulvo-speech beside the backend, in the given folders or on the PATH;
// without one, the recogniser the backend carries (Python on pocketsphinx),
// written into a private temporary folder for the run.
#pragma once

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errs/error.h"
#include "internal/osproc/command.h"
#include "internal/speech/heard.h"

namespace tulvo::speech {

// The speech program's path, or empty text for none. A relative
// TULVO_SPEECH is refused: what it names would hang on the working folder.
errs::Result<std::string> Helper(const std::vector<std::string>& dirs);

// A run's process, not started, with the temporary folder it needs, removed
// when the object goes.
struct Prepared {
  osproc::Command cmd;
  std::shared_ptr<void> folder;
};

// The process that hears wav (in language when not empty): the speech
// program with the path and "--language" language, else the carried
// recogniser on Debian's python3 with the same arguments.
errs::Result<Prepared> Command(const std::string& wav, const std::string& language,
                               const std::vector<std::string>& dirs);

// What a recogniser lacks when it answers exit code 3 or 4: a model for
// the language asked for. It is the reason word of such a run's error,
// whose message stays the run's, so callers can both show it and ask for
// speech set-up.
inline constexpr std::string_view kLacksLanguage = "language";

// The run's error marked as one that lacks the language.
errs::Error Unheard(errs::Error err);
bool IsUnheard(const errs::Error& err);

// Runs the recogniser to its end, or until stop or limit, and reads its
// answer; a transcript naming no engine is "os"'s. Fails with "speech
// recognition stopped: " and the last line the recogniser wrote, an
// Unheard when it lacks the language.
errs::Result<Heard> Run(std::stop_token stop, std::chrono::nanoseconds limit,
                        const std::string& wav, const std::string& language,
                        const std::vector<std::string>& dirs);

// The carried recogniser's text.
std::string_view RecogniserScript();

}  // namespace tulvo::speech
