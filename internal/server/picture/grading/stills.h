// The project's gallery of kept grades: saving a clip's whole grade with a
// picture of its frame, listing, laying and removing stills, the route that
// serves a still's picture, and the grade.set edit the gallery and shot
// matching land.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/model/look.h"
#include "internal/errs/error.h"
#include "internal/jsonform/record.h"
#include "internal/server/host/host.h"
#include "internal/server/host/opcall.h"
#include "internal/server/http/mux.h"
#include "internal/server/http/request.h"

namespace tulvo::grading {

// grade.still_save (clip, at, name), grade.stills, grade.still_apply
// (still, clips), grade.still_remove (still).
errs::Result<server::OpOut> RunStillSave(server::OpCall& c);
errs::Result<server::OpOut> RunStills(server::OpCall& c);
errs::Result<server::OpOut> RunStillApply(server::OpCall& c);
errs::Result<server::OpOut> RunStillRemove(server::OpCall& c);

// The still picture's file in the project folder, for an id that is a
// plain name (no separator, no "."); none for any other.
std::optional<std::string> StillFile(const std::string& dir, const std::string& id);

// GET /api/stills/{id}: the still's picture, its id with or without ".jpg".
void StillPicture(const server::Server& s, server::Response& res, server::Request& req);

// The still picture route, which needs an open project.
void StillsModule(const server::Server& s, server::Mux& mux);

// The record as a JSON object: written and read back; {} when it can't be.
template <class T>
nlohmann::json decodeAs(const T& value) {
  nlohmann::json j = nlohmann::json::parse(jsonform::toJSON(value), nullptr, false);
  return j.is_object() ? j : nlohmann::json::object();
}

// The grade.set edit of a clip's whole grade: grade {} when there is none.
server::EditOp gradeSet(const std::string& clip, const engine::Grade* grade,
                        const std::vector<engine::Secondary>& nodes);

}  // namespace tulvo::grading
