// Lining up the sources of a shoot with several cameras: by their time
// codes, or by where their sounds agree.
#pragma once

#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

// The sound envelope's windows: 40 samples of 8000 Hz mono, 200 a second.
inline constexpr int kEnvelopeRate = 8000;
inline constexpr int kEnvelopeWindow = 40;
inline constexpr double kWindowsPerSecond = double(kEnvelopeRate) / kEnvelopeWindow;
// The most of each source's sound a sync reads.
inline constexpr double kSyncSeconds = 600;

// One source lined up against the first.
struct Angle {
  std::string src;
  // Frames at the asked rate by which the same moment comes later in this
  // source's file than in the first's; negative when earlier.
  int64_t offset = 0;
  // How clearly the sounds agree (two decimals); none for a time code sync.
  std::optional<double> confidence;
};

// analyse.sync: the sources' angles at the asked rate, else the op's.
std::map<std::string, server::OpRunner, std::less<>> syncRunners();

// The sources in the order asked; by "timecode" lines them up by their
// time codes, any other by sound. The first error ends the sync.
errs::Result<std::vector<Angle>> SyncAngles(const server::Server& s, std::stop_token stop,
                                            const std::vector<std::string>& ids,
                                            std::string_view by, double fps);

// The rise in loudness of each window of the file's first sound stream over
// its first seconds: the natural log of 1 plus the window's RMS, against the
// window before; falls count as 0.
errs::Result<std::vector<double>> SoundEnvelope(std::stop_token stop, const std::string& file,
                                                double seconds);

}  // namespace tulvo::oprun
