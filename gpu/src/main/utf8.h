#pragma once

#include <string_view>

namespace tulvo::gpu {

// Whether the bytes are well-formed UTF-8: no overlong forms, surrogates or
// values past U+10FFFF.
bool ValidUTF8(std::string_view bytes);

}  // namespace tulvo::gpu
