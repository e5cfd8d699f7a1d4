// Hearing what is said in a source and reading it back: the runner of
// media.transcribe with its engines (the machine's recogniser, a speech
// plug-in, a transcript file), the check before the artist is asked for it,
// the speech set-up need, and the routes of the words, captions and a
// source's transcript.
#pragma once

#include <optional>
#include <string>

#include "internal/errs/error.h"
#include "internal/ops/plugin.h"
#include "internal/server/host/host.h"
#include "internal/server/host/opcall.h"
#include "internal/server/http/mux.h"
#include "internal/speech/heard.h"

namespace tulvo::transcribe {

// media.transcribe: hears the source and keeps its lines, with what heard
// them, on the source.
errs::Result<server::OpOut> runTranscribe(server::OpCall& c);

// Before a script's media.transcribe asks the artist: refuses a call that
// would fail anyway (no such source, no such engine or plug-in, an import
// without its path), so the artist is not asked for nothing.
errs::Status canHear(const server::Server& s, const server::ToolCtx& ctx, std::string_view raw);

// Raises the "speech" need on the caller's agent run when the error says
// the recogniser lacks the language asked for.
void needSpeech(const server::Server& s, const server::ToolCtx& ctx, const errs::Status& st,
                const std::string& language);

// The source's sound as 16 kHz mono 16-bit WAV, speech.wav in its cache
// folder, made once and again only when the sound file is newer.
errs::Result<std::string> speechWAV(const server::Server& s, const engine::Source& src);

// The first loaded analyser plug-in of exactly that name, and the error for
// none.
std::optional<ops::Plugin> speechPluginNamed(const std::string& name);
errs::Error noPlugin(const std::string& name);

// The transcript a speech plug-in (an analyser of that name) prints for the
// prepared sound.
errs::Result<speech::Heard> speechPlugin(server::OpCall& c, const std::string& name,
                                         const std::string& wav);

// Enters the runner and the check under media.transcribe; once at start-up.
void StartUp();

// GET /api/timelines/{id}/said, GET /api/timelines/{id}/captions,
// GET /api/sources/{id}/transcript on an open project, and the app's
// POST /api/speech/settings.
void WordsModule(const server::Server& s, server::Mux& mux);

}  // namespace tulvo::transcribe
