// The edit lock: .editing in an open project's folder, rewritten every 30 s,
// so another editor on any machine that sees the folder can tell the
// project is being edited.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "internal/server/host/host.h"

namespace tulvo::server {

inline constexpr auto kLockEvery = std::chrono::seconds(30);
inline constexpr auto kLockFresh = std::chrono::seconds(95);

// Writes this machine's name, this process and now; errors are ignored.
void WriteLock(const std::string& dir);
// The lock when another live editor holds the folder: a lock written
// within 95 s (or dated in the future) by another process. A lock from
// this machine whose process is gone is left behind, whatever its age.
std::optional<LockRecord> HeldBy(const std::string& dir);
// Stops the folder's rewriting, then removes the file unless another
// editor holds it.
void DropLock(const std::string& dir);
// Writes the lock into the engine's folder now and every 30 s until
// DropLock of that folder.
void HoldLock(const Server& s, std::shared_ptr<engine::Engine> e);

}  // namespace tulvo::server
