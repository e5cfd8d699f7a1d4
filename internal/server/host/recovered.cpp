/*
 * Turns an exception caught around a request handler into a log entry, a telemetry report and, if
 * nothing was sent yet, a fresh 500 reply.
 */
#include "internal/server/host/recovered.h"

#include <typeinfo>

#include "internal/logtail/crash.h"
#include "internal/logtail/log.h"
#include "internal/server/http/reply.h"

namespace tulvo::server {

void Recovered(Host& h, Response& res, Request& req, const std::exception_ptr& failure,
               bool started) {
  // Must come first: rethrowing a null exception_ptr is undefined.
  if (!failure) return;
  std::string type = "unknown", message = "a failure that is no exception";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    // Through the reference, typeid gives the thrown class, not std::exception.
    type = logtail::TypeName(typeid(e));
    message = e.what();
  } catch (...) {
  }
  const std::string stack = logtail::Stack();
  logtail::Logf("panic in {} {}: {}\n{}", std::string(req.msg.method_string()), req.path, message,
                stack);
  if (h.Near.Telemetry.Panic) h.Near.Telemetry.Panic(type, message, stack);
  if (started) {
    // Part of the answer is out: the connection ends with the handler.
    req.Streamed = true;
    return;
  }
  // Replaces the whole response, so no header or body the handler had half set goes out with the
  // error.
  res = Response{http::status::ok, req.msg.version()};
  res.keep_alive(false);
  Fail(res, 500, "something went wrong in the editor");
}

}  // namespace tulvo::server
