// The built page the shell carries (made at build time from the page build).
#pragma once

#include "shell/config/page_assets.h"

namespace tulvo::shell {

PageAssets EmbeddedPageAssets();

}  // namespace tulvo::shell
