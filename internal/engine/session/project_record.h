// The project record with its settings, grade stills and sources. The
// published record and source map are never changed in place: each change
// builds new ones and swaps them in, so a reader holding the old ones keeps
// a consistent view.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/engine/session/folder.h"
#include "internal/errs/error.h"

namespace tulvo::engine {

// The format line that opens project.tulvo.
inline constexpr const char* kProjectFormat = "tulvo-editor-project/1";

// Reads project.tulvo in the folder.
errs::Result<Project> ReadProject(const std::string& dir);

// Each change saves the project file into the folder (a failed save is
// recorded there like every other) and sends a "project" event.
class ProjectRecord {
 public:
  ProjectRecord(std::shared_ptr<const engine::Project> project, Folder& folder, Emit emit);

  const std::shared_ptr<const engine::Project>& project() const { return project_; }
  const engine::Sources& sources() const { return src_; }

  // Writes project.tulvo.
  errs::Status save();

  // Empty name, sides or rate not above 0 keep theirs; both sides or none.
  void setProject(const std::string& name, int64_t w, int64_t h, double fps);
  // "plan", "edit" or "all"; any other word changes nothing.
  void setAutonomy(const std::string& level);
  // Each that is not empty.
  void setHarness(const std::string& askMe, const std::string& colourSpace);
  void setEngine(const std::string& engine);
  void setWorking(const std::string& working);
  void setProxy(int64_t size);
  // Each that is given; a given empty list clears the hidden names.
  void setRecording(const std::optional<std::string>& names,
                    const std::optional<std::vector<std::string>>& hide,
                    const std::optional<std::string>& with);

  // Stores the still under a new id; the answer names its picture.
  engine::Still addStill(engine::Still still);
  // The first still whose id or name is the key.
  std::optional<engine::Still> still(const std::string& key) const;
  bool removeStill(const std::string& key);

  // These answer "no source <id>" and change nothing for an unknown id.
  errs::Status setColour(const std::vector<std::string>& ids, const std::string& colour);
  errs::Status setHeard(const std::string& id, std::vector<Line> lines, const std::string& heard);
  // Shots already checked on their own; the source as stored.
  errs::Result<Source> setShots(const std::string& id, std::vector<Shot> shots, bool add);
  // Marks the source's index ready when the test, run on the stored source,
  // still holds; whether it did.
  errs::Result<bool> markPrepared(const std::string& id,
                                  const std::function<bool(const Source&)>& test,
                                  std::optional<SoundBrief> sound);

  // Swaps in a new record whose sources or bins changed, with a source map
  // built from its sources, then saves and announces it like every change.
  void setSources(std::shared_ptr<engine::Project> next);
  // Takes the source out of the list and the bins; a bin named here goes
  // too when that leaves it empty.
  void dropSource(const std::string& id, const std::string& emptiedBin);

 private:
  // Swaps in the new record (and the source map, when sources changed),
  // saves the project file and sends a "project" event.
  void publish(std::shared_ptr<engine::Project> next, std::optional<engine::Sources> src = {});
  // The new source map: the current one with the changed sources replaced.
  engine::Sources withSources(const std::vector<const Source*>& changed) const;
  errs::Status setSource(const std::string& id, const std::function<void(Source&)>& change);

  std::shared_ptr<const engine::Project> project_;
  engine::Sources src_;
  Folder& folder_;
  Emit emit_;
};

}  // namespace tulvo::engine
