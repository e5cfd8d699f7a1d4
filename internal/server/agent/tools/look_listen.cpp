/*
 * Answers the sound, loudness, watch and review modes with an error that names the mode, through
 * one shared helper. Neither the server nor the look is read, so no step is recorded and no
 * picture is made.
 */
#include "internal/server/agent/tools/look_listen.h"

#include <string_view>

#include <fmt/format.h>

namespace tulvo::tools {

namespace {

errs::Result<server::OpOut> notBuiltYet(std::string_view mode) {
  return errs::Error(fmt::format("look what={} is not built here yet", mode));
}

}  // namespace

errs::Result<server::OpOut> lookSound(const server::Server&, const Look&) {
  return notBuiltYet("sound");
}
errs::Result<server::OpOut> lookLoudness(const server::Server&, const Look&) {
  return notBuiltYet("loudness");
}
errs::Result<server::OpOut> lookWatch(const server::Server&, const Look&) {
  return notBuiltYet("watch");
}
errs::Result<server::OpOut> lookReview(const server::Server&, const Look&) {
  return notBuiltYet("review");
}

}  // namespace tulvo::tools
