// Replacing small state files so that a crash, a power cut or a reader at
// the wrong moment only ever sees the old file or the new one, and making
// the folders they go in.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/errs/error.h"

namespace tulvo::safefile {

// Replaces the file at path with exactly bytes and sets its permission bits
// to mode (0600 for private files, 0644 for the rest), through a temporary
// file in the same folder and a rename. On failure the target is as it was
// and no temporary file is left. Does not create folders.
errs::Status Write(const std::string& path, std::string_view bytes, mode_t mode);

// Whether Write flushes the folder's entry list once the file is in place,
// so the rename survives a power cut (now), or leaves that to a caller
// replacing many files in one folder, which flushes it once with
// SyncFolder after the last (later).
enum class FolderFlush { now, later };

errs::Status Write(const std::string& path, std::string_view bytes, mode_t mode, FolderFlush flush);

// rename(2)'s shape: 0, or -1 with errno set.
using RenameFunc = std::function<int(const char* from, const char* to)>;

// Write with the renames going through rename, so tests can make them fail.
errs::Status Write(const std::string& path, std::string_view bytes, mode_t mode,
                   const RenameFunc& rename, FolderFlush flush = FolderFlush::now);

// A file as its bytes were last written: another write since changes its
// modification time (to the step of the file system's clock) or length.
struct Stamp {
  ino_t ino = 0;
  off_t size = -1;
  timespec mtime{};
  bool operator==(const Stamp& o) const {
    return ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

// What is known of the file that bytes are written over: as it was when
// stamped, it differs from bytes only within changed (ranges [from, to), in
// order, apart), up to its own end. Not exact: changed may hold bytes that
// are the same, so its pages are compared before they are written.
struct Known {
  Stamp was;
  const std::vector<std::pair<std::size_t, std::size_t>>* changed = nullptr;
  bool exact = true;
};

// The steps of Write, for callers that sync many files in one round.
// A temporary file beside path holding bytes with mode, not yet synced;
// the descriptor is open.
struct Staged {
  std::string tmp;
  int fd = -1;
  // Only the bytes and their length changed: the rest of the file's
  // record needs no flush of its own.
  bool dataOnly = false;
  // The file once its bytes are written.
  Stamp stamp;
};
// On failure no temporary file is left.
errs::Result<Staged> Stage(const std::string& path, std::string_view bytes, mode_t mode);
// Stage's result written over a file no longer in use (a temporary file
// that holds a replaced or removed file), which is kept as the temporary:
// its pages are written again rather than made afresh, and those already
// holding their bytes are left as they are: read back and compared, or,
// when known says where they changed and the file is still as stamped,
// found from that without reading. Refused, leaving the file as it was,
// while any other descriptor or mapping holds it or another name links it,
// since those would see the new bytes.
errs::Result<Staged> StageOver(const std::string& spare, std::string_view bytes, mode_t mode,
                               const Known* known = nullptr);
// A fresh temporary name beside path, as Stage gives its files.
std::string TemporaryBeside(const std::string& path);
// Flushes the staged bytes to disk and closes the descriptor.
errs::Status Settle(Staged& staged);
// Moves the temporary file into place, waiting a little for a target
// another program holds open.
errs::Status Rename(const std::string& tmp, const std::string& path, const RenameFunc& rename);
// Flushes the folder's entry list, so the renames into it survive a power
// cut.
errs::Status SyncFolder(const std::string& dir);
// Syncs the file open at fd, the file at path, and closes it.
errs::Status SyncClosing(int fd, const std::string& path);

// True for a name Write gives its temporary files for the target name:
// "." + target + "." + digits + ".tmp".
bool TemporaryOf(const std::string& name, const std::string& target);
// The target of such a temporary name, or empty.
std::string TemporaryTarget(const std::string& name);

// Makes the folder and any missing parents with the mode; existing ones
// are fine.
errs::Status MakeDirs(const std::string& dir, mode_t mode);

}  // namespace tulvo::safefile
