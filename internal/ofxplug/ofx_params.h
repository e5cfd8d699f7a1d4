// The values given for a picture plug-in's parameters checked against its
// own list, and the defaults it shows.
#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/ofxplug/ofxplug.h"

namespace tulvo::ofxplug {

// The given values in stored form: booleans, numbers ("int" ones cut to
// whole), choices as their places, texts, and lists of the parameter's
// size. Secret parameters and those of no kind are refused as unknown.
errs::Result<std::map<std::string, nlohmann::json>> ofxParams(
    const Plugin& p, const std::map<std::string, nlohmann::json>& given);

// The default a parameter shows: a one-number kind's listed default as
// that one value, any other as the host gave it.
nlohmann::json defaultOf(const Param& p);

}  // namespace tulvo::ofxplug
