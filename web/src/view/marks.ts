// The in and out marks of the active viewer: the source marks while the
// source viewer is active, else the record marks.
import { activePlayer, setView, viewNow, type ViewState } from "./view";

function sideFields(): { inField: "srcIn" | "recIn"; outField: "srcOut" | "recOut" } {
  return viewNow().active === "source" ? { inField: "srcIn", outField: "srcOut" } : { inField: "recIn", outField: "recOut" };
}

export function clearMarks(which: "in" | "out" | "both"): void {
  const { inField, outField } = sideFields();
  const change: Partial<ViewState> = {};
  if (which !== "out") change[inField] = undefined;
  if (which !== "in") change[outField] = undefined;
  setView(change);
}

// In at the player's frame; an out mark no longer after it goes.
export function markIn(): void {
  const player = activePlayer();
  if (!player) return;
  const { inField, outField } = sideFields();
  const at = Math.round(player.clock.get());
  const out = viewNow()[outField];
  setView({ [inField]: at, ...(out !== undefined && out <= at ? { [outField]: undefined } : {}) });
}

// Out just after the player's frame; an in mark after that frame goes.
export function markOut(): void {
  const player = activePlayer();
  if (!player) return;
  const { inField, outField } = sideFields();
  const at = Math.round(player.clock.get());
  const mark = viewNow()[inField];
  setView({ [outField]: at + 1, ...(mark !== undefined && mark > at ? { [inField]: undefined } : {}) });
}
