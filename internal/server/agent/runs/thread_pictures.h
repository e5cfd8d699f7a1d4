// The pictures attached to prompts: data URLs in memory, files of their own
// in the agent folder, named in thread files by references.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errs/error.h"

namespace tulvo::runs {

// The pictures with each data URL replaced by its reference
// ("pictures/<run>-<index>.<extension>"); each reference is added to refs
// with its data URL. Other entries stay as they are.
std::vector<std::string> picturesOut(std::string_view run, const std::vector<std::string>& pictures,
                                     std::map<std::string, std::string>& refs);

// The pictures with each reference replaced by the data URL of its file in
// the agent folder. A reference whose file can't be read is logged and
// dropped; one whose name could leave the folder is neither read nor
// changed, like any entry that is no reference.
std::vector<std::string> picturesIn(const std::string& folder,
                                    const std::vector<std::string>& pictures);

// The picture's bytes: the standard base64 after the data URL's first comma.
errs::Result<std::string> PictureBytes(std::string_view dataURL);

}  // namespace tulvo::runs
