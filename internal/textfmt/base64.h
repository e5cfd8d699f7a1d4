// Standard base64 (RFC 4648, with padding), as pictures and request
// headers carry it, and the unpadded URL-safe form queries carry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tulvo::textfmt {

std::string Base64(std::string_view bytes);

// The bytes of strict standard base64; none for anything else (a length
// that is not a multiple of four, a letter outside the alphabet, padding
// anywhere but at the end, white space).
std::optional<std::string> FromBase64(std::string_view text);

// Unpadded base64url, as tokens and PKCE values carry it.
std::string Base64URL(std::string_view bytes);

// The bytes of unpadded base64url (RFC 4648's URL-safe alphabet, no "=");
// none for anything else, standard base64's "+" and "/" among it.
std::optional<std::string> FromBase64URL(std::string_view text);

}  // namespace tulvo::textfmt
