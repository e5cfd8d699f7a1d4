// The timeline's track actions.
import { plural } from "../i18n/language";
import { notify } from "../kit/notices";
import { clipsOnTrack } from "../lib/timeline";
import { seen } from "./edit-context";
import { runEdit } from "./edit-wrapper";
import { undoEdit } from "../loading/timelines";

export const setTrack = (track: string, fields: Record<string, unknown>) => runEdit([{ op: "track_set", track, ...fields }]);

export const addTrack = (kind: "video" | "audio") => runEdit([{ op: "track_add", kind }]);

export async function removeTrack(track: string): Promise<void> {
  const tl = seen();
  const held = tl ? clipsOnTrack(tl, track).length : 0;
  if (!(await runEdit([{ op: "track_remove", track }])) || held === 0) return;
  notify(plural(held, "Removed {track} and its {n} clip", "Removed {track} and its {n} clips", { track, n: held }), {
    undo: () => void undoEdit(),
  });
}
