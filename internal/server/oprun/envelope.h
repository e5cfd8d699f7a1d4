// The one JSON shape every op answers in (the op envelope), and the plain
// words that tell what an edit changed: the change block with its one-line
// summary and the short clip labels in it.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "internal/engine/model/records.h"
#include "internal/engine/session/request.h"
#include "internal/errs/error.h"
#include "internal/server/host/opcall.h"
#include "internal/server/http/request.h"

namespace tulvo::oprun {

// The envelope of an op's answer or error, keys sorted. The revision is the
// context timeline's after the op; an EditResult's own replaces it. With
// pictures, Images go in as standard base64.
nlohmann::json OpEnvelope(const errs::Error* err, int64_t revision, bool withPictures,
                          const server::OpOut& out);

// Answers 200 with the envelope: its keys sorted, and an EditResult as
// its result in the record's own key order.
void WriteEnvelope(server::Response& res, const nlohmann::json& env, const server::OpOut& out);

// The change block of an edit: summary, added, removed, changed, moved and
// length_change_s; an empty object without effects.
nlohmann::json ChangedOf(const engine::Effects* effects, const engine::Timeline* before,
                         const engine::Timeline* after);

// The one-line summary of an edit, parts joined by " · "; "no change" when
// there is nothing to say.
std::string SummarizeEffects(const engine::Effects* effects, const engine::Timeline* before,
                             const engine::Timeline* after);

// The text on one line, cut to 31 code points and "…" when over 32.
std::string ShortText(std::string_view text);

}  // namespace tulvo::oprun
