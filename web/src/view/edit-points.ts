// Going to the previous or next edit point of the active viewer.
import { readNow } from "../app/store";
import { cutPoints } from "../lib/timeline";
import { activePlayer, viewNow } from "./view";

// Source side: the out mark (or the last frame) forwards, the in mark (or 0)
// backwards. Record side: the shown timeline's next or previous cut.
export function gotoEdit(direction: 1 | -1): void {
  const player = activePlayer();
  if (!player) return;
  player.stop();
  const last = Math.max(0, player.frames - 1);
  const view = viewNow();
  if (view.active === "source") {
    player.seek(direction > 0 ? (view.srcOut ?? last) : (view.srcIn ?? 0));
    return;
  }
  const tl = readNow().shown;
  if (!tl) return;
  const at = Math.round(player.clock.get());
  const points = cutPoints(tl);
  const to = direction > 0 ? points.find((p) => p > at) : [...points].reverse().find((p) => p < at);
  if (to !== undefined) player.seek(Math.min(to, last));
}
