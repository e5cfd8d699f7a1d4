// The colour programs of one programs file, compiled on first request and
// kept for the life of the library.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "internal/colour/program.h"

namespace tulvo::colour {

using TransformPtr = std::shared_ptr<const Transform>;

// A programs file: the programs by what they lead to, their tables and the
// name of the configuration they come from.
struct Programs {
  std::string config;
  std::map<std::string, Program> inputs, views, scenes, inverse_views;
  Tables tables;
};

errs::Result<Programs> ProgramsOf(std::string_view text);

// Hands out the transforms of one programs file. Any task may call it; a
// transform is compiled once per key and never changed after.
class Library {
 public:
  explicit Library(Programs p) : programs_(std::move(p)) {}

  // An input space's id to ACEScct ("in:" + id).
  errs::Result<TransformPtr> ToWorking(const std::string& id);
  // ACEScct to a display view ("view:" + name) and back ("back:" + name).
  errs::Result<TransformPtr> ToView(const std::string& name);
  errs::Result<TransformPtr> FromView(const std::string& name);
  // ACEScct to a scene-linear delivery space ("scene:" + name).
  errs::Result<TransformPtr> ToScene(const std::string& name);

  const std::string& Config() const { return programs_.config; }

 private:
  errs::Result<TransformPtr> get(const std::string& key, const std::map<std::string, Program>& from,
                                 const std::string& name);
  // A decode step ahead of the steps of another input's transform.
  errs::Result<TransformPtr> extra(const std::string& key, StepFn decode, const std::string& base);

  const Programs programs_;
  std::mutex builtMu;
  std::map<std::string, TransformPtr> built;
};

// The transforms of the backend's own programs, shared by every caller. The
// file is parsed once, on first need; a file that does not parse stops the
// process, as a fault of the build.
errs::Result<TransformPtr> ToWorking(const std::string& id);
errs::Result<TransformPtr> ToView(const std::string& name);
errs::Result<TransformPtr> FromView(const std::string& name);
errs::Result<TransformPtr> ToScene(const std::string& name);
// The configuration the programs come from.
const std::string& Config();

}  // namespace tulvo::colour
