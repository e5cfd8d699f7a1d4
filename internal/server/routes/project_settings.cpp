/*
 * Reads a ProjectChange from the body, has ChangeProject apply it and answers the changed record;
 * an unreadable body stops before anything is changed.
 */
#include "internal/server/routes/project_settings.h"

#include "internal/server/http/reply.h"

namespace tulvo::server {

void PatchProject(const Server& s, Response& res, Request& req) {
  ProjectChange change;
  if (errs::Status st = ReadJSON(req, change); !st) return Fail(res, 400, st.error().message());
  auto record = ChangeProject(s, change);
  if (!record) return FailFor(res, record.error(), 400);
  WriteJSON(res, **record);
}

}  // namespace tulvo::server
