// A served project with the real import queue, films made by FFmpeg and
// brought in as sources, and the requests the import tests send.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/server/http/client_test.h"
#include "internal/server/projects/imports_fixture_test.h"

namespace tulvo::exchange::testing {

struct Exchange : projects::testing::ServedImports {
  std::shared_ptr<engine::Engine> eng() { return p->View.Engine(); }

  // A film of the seconds at 25 frames a second with a tone, starting at
  // time code 01:00:00:00; a still when seconds is 0.
  std::string film(const std::string& rel, int seconds) {
    const std::string path = file(rel);
    const bool made =
        seconds == 0
            ? projects::testing::ffmpeg("-f lavfi -i testsrc2=size=64x36 -frames:v 1 " + path)
            : projects::testing::ffmpeg(
                  "-f lavfi -i testsrc2=size=160x90:rate=25 -f lavfi -i sine=frequency=440 -t " +
                  std::to_string(seconds) +
                  " -timecode 01:00:00:00 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
                  "-c:a aac -shortest " +
                  path);
    EXPECT_TRUE(made) << rel;
    return path;
  }

  // Brings the files in and waits until each import has ended.
  void bring(const std::vector<std::string>& paths) {
    const size_t before = q().All().size();
    ASSERT_TRUE(q().Add(paths, ""));
    ASSERT_TRUE(waitFor([&](const auto& l) {
      return l.size() == before + paths.size() &&
             std::all_of(l.begin(), l.end(), [](const auto& i) {
               return i.status == "done" || i.status == "failed" || i.status == "skipped";
             });
    })) << "the imports never ended";
  }

  server::testing::Reply postJSON(const std::string& body) {
    return server::testing::Send(served->Port(), server::http::verb::post, "/api/timelines/import",
                                 {{"Content-Type", "application/json"}}, body);
  }
  server::testing::Reply importPath(const std::string& path) {
    return postJSON(nlohmann::json{{"path", path}}.dump());
  }
  server::testing::Reply upload(const std::string& name, const std::string& bytes) {
    std::string body = "--B0und\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                       name + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes +
                       "\r\n--B0und--\r\n";
    return server::testing::Send(served->Port(), server::http::verb::post, "/api/timelines/import",
                                 {{"Content-Type", "multipart/form-data; boundary=B0und"}}, body);
  }
};

inline nlohmann::json body(const server::testing::Reply& r) {
  return nlohmann::json::parse(r.body(), nullptr, false);
}

}  // namespace tulvo::exchange::testing
