/*
 * Bundles the motion drawing functions into one shared, read-only table of callables, so that
 * whoever holds the table can call them without naming this namespace's functions.
 */
#include "internal/server/motiondraw/port.h"

#include "internal/server/motiondraw/motion_pics.h"
#include "internal/server/motiondraw/motion_runs.h"
#include "internal/server/motiondraw/motion_spec.h"

namespace tulvo::motiondraw {

std::shared_ptr<const picture::Motions> Port() {
  return std::make_shared<const picture::Motions>(picture::Motions{
      .MotionSpec = MotionSpec,
      .MotionAll = MotionAll,
      .MotionFrameFile = MotionFrameFile,
      .MotionPicOf = MotionPicOf,
      .DitherPic = DitherPic,
  });
}

}  // namespace tulvo::motiondraw
