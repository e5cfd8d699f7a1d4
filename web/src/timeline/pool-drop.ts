// A source dragged in from the media pool: one insert or overwrite at the
// frame and rows under the pointer.
import { applyCommands, tellRefusal } from "../loading/timelines";
import { readNow } from "../state/store";
import { translate } from "../i18n/language";
import { notifyFailure } from "../kit/notices";
import type { Track } from "../lib/records";
import { sourceLength } from "../lib/timeline";
import { players, viewNow } from "../view/view";
import { snapPoints, snapTo } from "./snap";

export const poolType = "text/x-tulvo-src";

// The engine names the failing command first ("op 0 (insert): …").
export const withoutCommand = (error: string) => error.replace(/^op \d+ \([a-z_.]+\): /, "");

export interface PoolDrop {
  id: string;
  frame: number;
  row: Track | undefined;
  insert: boolean;
  ppf: number;
}

export function poolCommand({ id, frame, row, insert, ppf }: PoolDrop): Record<string, unknown> | undefined {
  const s = readNow();
  const tl = s.shown;
  const source = s.sources[id];
  if (!tl || !source) return undefined;
  const view = viewNow();
  const playhead = players.record ? Math.round(players.record.clock.get()) : undefined;
  const at = snapTo(frame, snapPoints(tl, [], [playhead, view.recIn, view.recOut]), ppf, view.snap);
  return {
    op: insert ? "insert" : "overwrite",
    src: id,
    in: 0,
    len: sourceLength(source, tl.fps),
    at,
    v: row?.kind === "video" ? row.id : view.v ?? "-",
    a: row?.kind === "audio" ? row.id : view.a ?? "-",
  };
}

export async function dropPool(drop: PoolDrop): Promise<void> {
  const command = poolCommand(drop);
  const source = readNow().sources[drop.id];
  if (!command || !source) return;
  const fallback = translate("That edit could not be made");
  const label = `${drop.insert ? translate("Insert") : translate("Overwrite")} ${source.name}`;
  try {
    const answer = await applyCommands([command], { label });
    if (answer.status !== "ok") tellRefusal(answer, fallback, withoutCommand);
  } catch (error) {
    notifyFailure(error, fallback);
  }
}
