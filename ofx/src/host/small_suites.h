// The memory, multi-thread and message suites. Messages go to standard
// error, one line each; an error message is kept as the render's answer.
#pragma once

#include <mutex>
#include <string>

#include "ofx/ofx_abi.h"

namespace tulvo::ofx {

// The text of the last "OfxMessageError" message, guarded by messageLock.
extern std::string lastError;
extern std::mutex messageLock;

extern const OfxMemorySuiteV1 memorySuite;
extern const OfxMultiThreadSuiteV1 multiThreadSuite;
extern const OfxMessageSuiteV1 messageSuiteV1;
extern const OfxMessageSuiteV2 messageSuiteV2;

}  // namespace tulvo::ofx
