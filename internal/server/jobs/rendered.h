// The backend's own record of the files its renders made, in the data
// folder. A journal lives in the project folder where anyone may have
// written it; only this record vouches for a finished file outside that
// folder.
#pragma once

#include <string>

namespace tulvo::jobs {

// Notes a finished render's file (a full path) in renders.json of the data
// folder app; nothing without a data folder.
void NoteRendered(const std::string& app, const std::string& path);
// Whether the record in app lists the path (as text).
bool Rendered(const std::string& app, const std::string& path);

// The record's file in the data folder.
std::string RenderedRecord(const std::string& app);

}  // namespace tulvo::jobs
