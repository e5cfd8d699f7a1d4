// The interchange kinds a timeline is handed off as, in the order the page
// lists them; the labels are names and stay untranslated.
import { translate } from "../i18n/language";

export interface HandOffFormat {
  id: "otio" | "fcpxml" | "edl" | "aaf";
  label: string;
  ext: string;
  what: string;
}

export function handOffFormats(): HandOffFormat[] {
  return [
    { id: "otio", label: "OpenTimelineIO", ext: "otio", what: translate("Every track, layer and look; reads back exactly") },
    { id: "fcpxml", label: "Final Cut Pro XML", ext: "fcpxml", what: translate("Final Cut and Resolve: tracks, transforms, keyframes, speed, titles") },
    { id: "edl", label: "EDL (CMX 3600)", ext: "edl", what: translate("The cut on V1 and all its sound, with speed and dissolves, for conform and grading") },
    { id: "aaf", label: "AAF", ext: "aaf", what: translate("Avid and Pro Tools: tracks and cuts") },
  ];
}
