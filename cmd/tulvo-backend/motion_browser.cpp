/*
 * Turns the result of motionrender::Browser, a path or an error, into one printed line and an exit
 * status.
 */
#include "cmd/tulvo-backend/motion_browser.h"

#include <iostream>

#include "internal/motion/render/browser.h"

namespace tulvo::backend {

int MotionBrowser(const std::string& folder) {
  auto path = motionrender::Browser({}, folder);
  if (!path) {
    std::cerr << path.error().message() << '\n';
    return 1;
  }
  std::cout << *path << '\n';
  return 0;
}

}  // namespace tulvo::backend
