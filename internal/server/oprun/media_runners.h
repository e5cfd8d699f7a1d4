// The media runners over sources and looks already in the project:
// relinking, a LUT or a font copied in, the fonts a title may use, and the
// colour sources were shot in.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

// media.relink, media.lut_import, media.fonts, media.font_import and
// media.colour, with media.subtitles and media.find.
std::map<std::string, server::OpRunner, std::less<>> mediaSourceRunners();

// media.relink: one source to its new file, or every offline one found by
// name under a folder.
errs::Result<server::OpOut> RunMediaRelink(server::OpCall& c);
// media.lut_import: a .cube or .3dl file, checked, copied into LUTs.
errs::Result<server::OpOut> RunLutImport(server::OpCall& c);
// media.font_import: a font file, checked, copied into Fonts.
errs::Result<server::OpOut> RunFontImport(server::OpCall& c);

// The word search of the project's sources that media.find answers, as a
// list of hits; filled by the agent tools at start-up.
using SourceFinder =
    std::function<nlohmann::json(const server::Server&, std::string_view query, int64_t limit)>;
SourceFinder& FindSourcesSlot();

}  // namespace tulvo::oprun
