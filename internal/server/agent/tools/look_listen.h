// The look tool's modes that listen to the cut and watch it play:
// what=sound, loudness, watch and review.
#pragma once

#include "internal/errs/error.h"
#include "internal/server/agent/tools/look.h"

namespace tulvo::tools {

errs::Result<server::OpOut> lookSound(const server::Server& s, const Look& look);
errs::Result<server::OpOut> lookLoudness(const server::Server& s, const Look& look);
errs::Result<server::OpOut> lookWatch(const server::Server& s, const Look& look);
errs::Result<server::OpOut> lookReview(const server::Server& s, const Look& look);

}  // namespace tulvo::tools
