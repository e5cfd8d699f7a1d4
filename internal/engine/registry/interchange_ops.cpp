// The interchange domain: writing the kept timeline as another editor's
// file and reading one into a new timeline. The op runner's interchange
// service runs them.
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/registry.h"

namespace tulvo::registry {

// Both ops need the "outside" permission, and neither declares any reads; the tests hold them to
// that.
std::vector<OpDef> interchangeOps() {
  std::vector<OpDef> ops;
  // The format is a plain string rather than an enum, so "csv" passes validation and can reach a
  // plug-in exporter. It is the one mandatory param.
  ops.push_back(
      call(
          "interchange.export", "Write the kept timeline as OTIO, FCPXML, EDL or AAF", "outside",
          {MakeParam("format", "string", "otio, fcpxml, edl or aaf, or a plug-in exporter's format")
               .Mandatory(),
           MakeParam("path", "path", "Full path to write (default the project's Exports folder)"),
           MakeParam("track", "string", "EDL: the track (default V1)")})
          .writes({"files"})
          .ic("file")
          .ex({{{{"format", "otio"}, {"path", "/Volumes/Out/cut.otio"}}, "OTIO for the conform"}}));
  // The rate is of type "any" because both the number 25 and the text "24000/1001" must pass. That
  // ratio is about 23.976 and has no exact decimal form.
  ops.push_back(
      call("interchange.import",
           "Read an .otio, .fcpxml, .edl or .aaf into a new timeline, bringing in the "
           "files it names",
           "outside",
           {MakeParam("path", "path", "The file").Mandatory(),
            MakeParam("fps", "any",
                      "EDL: the rate it was written at, a number or a ratio such as "
                      "24000/1001 (default the project's); other formats name their own")})
          .writes({"timelines", "sources"})
          .ic("file")
          .ex({{{{"path", "/Volumes/In/offline.fcpxml"}}, "The offline edit"}}));
  return ops;
}

}  // namespace tulvo::registry
