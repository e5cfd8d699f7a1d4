/*
 * Turns the ways an import can fail into errors that carry a kind word and a sentence, and reads
 * the kind back from an error. ImportFault builds them all; ReadFault, DriveSilent, NotPicture and
 * Unread choose the word and the sentence, and WhyOf recovers the word later, also from errors
 * that were not built here.
 */
#include "internal/server/projects/import_fault.h"

#include <array>

#include "internal/textfmt/textfmt.h"

namespace tulvo::server {

namespace {

// The reason word FFWatch gives a run that stopped printing progress.
constexpr std::string_view stalledReason = "stalled";

// WhyOf accepts just these words as a fault's own kind; a new one must be added here, and to
// kindOf unless io suits it.
constexpr std::array<std::string_view, 7> faultKinds = {"missing", "denied", "drive",  "unreadable",
                                                        "raw",     "full",   "stopped"};

// Lower case with the dot, the form CameraRaw compares against.
constexpr std::array<std::string_view, 25> cameraRawExt = {
    ".r3d", ".braw", ".ari", ".arx", ".crm", ".cr2", ".cr3", ".nef", ".nrw",
    ".arw", ".srf",  ".sr2", ".dng", ".raf", ".rw2", ".orf", ".pef", ".x3f",
    ".3fr", ".iiq",  ".rwl", ".srw", ".mos", ".kdc", ".erf"};

errs::Kind kindOf(std::string_view why) {
  if (why == "missing") return errs::Kind::notFound;
  if (why == "denied") return errs::Kind::refused;
  if (why == "stopped") return errs::Kind::cancelled;
  if (why == "unreadable" || why == "raw") return errs::Kind::invalid;
  // "drive" and "full" end here, as does any word not listed above.
  return errs::Kind::io;
}

bool isFaultKind(std::string_view word) {
  for (auto k : faultKinds)
    if (k == word) return true;
  return false;
}

}  // namespace

errs::Error ImportFault(std::string why, std::string said) {
  // Taken before why is moved into the error below.
  const errs::Kind kind = kindOf(why);
  return errs::WithReason(errs::Error(kind, std::move(said)), std::move(why));
}

errs::Error DriveSilent() {
  return ImportFault(
      "drive", "the drive this file is on didn't answer: check that it's plugged in and awake");
}

errs::Error NotPicture() {
  return ImportFault("unreadable", "this file can't be read as picture or sound");
}

std::string WhyOf(const errs::Error& err) {
  if (isFaultKind(err.reason())) return err.reason();
  // A failed tool may report the full disk only in its text, so the message is searched too, in
  // lower case. This comes before the stall check, so a stalled run that mentions a full disk is
  // "full".
  if (err.code() == std::errc::no_space_on_device ||
      textfmt::Lower(err.message()).find("no space left on device") != std::string::npos)
    return "full";
  if (err.reason() == stalledReason) return "drive";
  return "";
}

errs::Error ReadFault(std::error_code code) {
  if (code == std::errc::no_such_file_or_directory)
    return ImportFault("missing", "the file isn't there any more: is its drive plugged in?");
  if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted)
    return ImportFault("denied",
                       "the editor isn't allowed to read this file: allow it in the computer's "
                       "privacy settings (on a Mac, Privacy & Security, Files and Folders)");
  const std::string said = "the file couldn't be read from its drive: " + code.message();
  // A full disk changes the kind alone; the sentence stays the one for the drive.
  return ImportFault(code == std::errc::no_space_on_device ? "full" : "drive", said);
}

bool CameraRaw(std::string_view path) {
  const size_t dot = path.rfind('.');
  const size_t sep = path.find_last_of("/\\");
  // A dot before the last separator belongs to a folder: "/shots.r3d/clip" has no extension, while
  // "A001.R3D" gives ".r3d" and matches.
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return false;
  const std::string ext = textfmt::Lower(path.substr(dot));
  for (auto r : cameraRawExt)
    if (r == ext) return true;
  return false;
}

errs::Error Unread(std::string_view path, errs::Error err) {
  // The extension alone decides, so for a RAW path whatever err said is replaced, its reason
  // included.
  if (CameraRaw(path))
    return ImportFault(
        "raw", "camera RAW isn't read yet: bring in the camera's ProRes, or a DPX or EXR sequence");
  return err;
}

}  // namespace tulvo::server
