// Minisign signatures: the public key and signature files read from their
// base64 lines, and the check of a package against both, legacy and
// pre-hashed (BLAKE2b-512) kinds alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/errs/error.h"

namespace tulvo::shell {

// Standard base64 with its padding; none for anything else.
std::optional<std::string> DecodeBase64(std::string_view text);

// Checks the package against the signature file's text and the public key
// file's text; gives the trusted comment.
errs::Result<std::string> VerifyMinisign(std::string_view package, std::string_view signature,
                                         std::string_view publicKey);

// The first TAB-separated field of the trusted comment that begins with
// "version:", without that prefix; none when no field does.
std::optional<std::string> SignedVersion(std::string_view trusted);

}  // namespace tulvo::shell
