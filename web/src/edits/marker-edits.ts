// The timeline's marker actions.
import { translate } from "../i18n/language";
import { notify } from "../kit/notices";
import type { Marker } from "../lib/records";
import { playhead, seen } from "./edit-context";
import { runEdit } from "./edit-wrapper";
import { undoEdit } from "../loading/timelines";

export function addMarker(forAgent = false): void {
  const tl = seen();
  if (!tl) return;
  const at = playhead();
  if (forAgent) void runEdit([{ op: "marker", at, name: translate("For the agent"), color: "yellow", agent: true }]);
  else void runEdit([{ op: "marker", at, name: translate("Marker {n}", { n: tl.markers.length + 1 }), color: "blue" }]);
}

export const setMarkerForAgent = (marker: string, agent: boolean) => runEdit([{ op: "marker_set", marker, agent }]);

// The engine leaves a zero it is sent alone; a marker moved to frame 0 is
// made again there with all it carries.
export function moveMarker(marker: Marker, frame: number): void {
  const at = Math.max(0, Math.round(frame));
  if (at > 0) {
    void runEdit([{ op: "marker_set", marker: marker.id, at }]);
    return;
  }
  const again: Record<string, unknown> = { op: "marker", at: 0, name: marker.name, agent: Boolean(marker.agent) };
  if (marker.note) again.note = marker.note;
  if (marker.color) again.color = marker.color;
  void runEdit([{ op: "marker_delete", marker: marker.id }, again]);
}

export async function deleteMarker(marker: Marker): Promise<void> {
  if (!(await runEdit([{ op: "marker_delete", marker: marker.id }]))) return;
  const name = marker.name || translate("the marker");
  notify(translate("Removed {name}", { name }), { undo: () => void undoEdit() });
}
