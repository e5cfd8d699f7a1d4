// The Lite page's own keys, handed over by the window's key dispatch: a
// reduced set that plays, steps, edits around V1, marks, zooms and exports.
import { discardWithConfirmation, keepable, keepWithNotice } from "../app/proposal-actions";
import { focusComposer } from "../chat/composer-hooks";
import { quickDelete } from "../edits/quick-edits";
import { addMarker } from "../edits/marker-edits";
import { splitAtPlayhead } from "../edits/clip-edits";
import { gotoEdit } from "../edits/timeline-moves";
import { redoEdit, undoEdit } from "../loading/timelines";
import { projectId } from "../state/address";
import { merge, readNow } from "../state/store";
import { timelineZoom } from "../timeline/zoom-handle";
import { setView } from "../view/view";
import { transportKeys } from "../flows/transport-keys";
import { exportOrSay, liteNow, setLiteChat } from "./lite-store";

function handled(event: KeyboardEvent): void {
  event.preventDefault();
}

// Ctrl or Cmd held; whether the key was one of Lite's.
function modKeys(event: KeyboardEvent): boolean {
  const s = readNow();
  const key = event.key;
  // The proposal keys act only on one the artist can keep or discard now.
  const ready = s.onScreen === s.proposal ? keepable(s) : undefined;
  if (key === "Enter" && ready) void keepWithNotice(ready.id);
  else if (key === "Backspace" && ready) discardWithConfirmation(ready.id);
  else if (key === "'" && (s.proposal || s.draft)) merge({ original: !s.original });
  else if (key === "z" || key === "Z") void (event.shiftKey ? redoEdit() : undoEdit());
  else if (key === "y") void redoEdit();
  else if (key === "b" || key === "\\") splitAtPlayhead();
  else if (key === "=" || key === "+") timelineZoom.by(1.5);
  else if (key === "-") timelineZoom.by(1 / 1.5);
  else if (event.code === "KeyE") exportOrSay();
  else return false;
  return true;
}

function plainKeys(event: KeyboardEvent): void {
  if (transportKeys(event)) return;
  switch (event.key) {
    case "Backspace":
    case "Delete":
      handled(event);
      void quickDelete();
      return;
    case "Escape":
      setView({ sel: [], edge: undefined });
      return;
    case "ArrowUp":
    case "ArrowDown":
      handled(event);
      gotoEdit(event.key === "ArrowUp" ? -1 : 1);
      return;
    case "n":
    case "N":
      setView((v) => ({ snap: !v.snap }));
      return;
    case "m":
    case "M":
      addMarker(event.shiftKey);
      return;
    case "Z":
      timelineZoom.fit();
  }
}

export function liteKeys(event: KeyboardEvent): void {
  const mod = event.ctrlKey || event.metaKey;
  if (mod && !event.altKey && event.code === "KeyK") {
    handled(event);
    if (event.shiftKey) setLiteChat(!liteNow().chat);
    else {
      setLiteChat(true);
      // The chat column may mount only now.
      requestAnimationFrame(() => focusComposer());
    }
    return;
  }
  if (projectId() === undefined) return;
  if (mod) {
    if (modKeys(event)) handled(event);
  } else if (!event.altKey) plainKeys(event);
}
