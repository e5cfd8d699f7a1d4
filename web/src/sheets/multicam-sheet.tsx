// The New multicam clip sheet: the ticked sources are lined up by the
// backend, then laid down as one multicam clip at the playhead.
import type { ReactElement } from "react";
import type { Angle } from "../lib/records";
import { translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { Checkbox } from "../kit/choices";
import { notifyRefused } from "../kit/notices";
import { createStore } from "../kit/page-store";
import { Select } from "../kit/select";
import { Sheet, SheetNote, SheetRow } from "../kit/sheet";
import { runEdit } from "../edits/edit-wrapper";
import { leftProject, post } from "../state/requests";
import { readNow, useApp, type Json } from "../state/store";
import { closeSheet } from "./action-footer";
import { groupSpan, playheadFrame } from "./multicam";
import { openSheet } from "./sheet-store";
import css from "./multicam.module.css";

type LineUp = "sound" | "timecode";

// Kept apart from the sheet, so that the ticks survive a Cancel.
const choice = createStore<{ ticked: string[]; by: LineUp; busy: boolean }>({ ticked: [], by: "sound", busy: false });

export const openMulticamSheet = (): void => openSheet("multicam");

function tick(id: string, on: boolean): void {
  const now = choice.get();
  const ticked = now.ticked.filter((t) => t !== id);
  choice.set({ ...now, ticked: on ? [...ticked, id] : ticked });
}

interface SyncAnswer extends Json {
  status?: string;
  error?: string;
  result?: { angles?: Angle[] };
}

async function lineUpAndLayDown(): Promise<void> {
  const tl = readNow().tl;
  const { ticked, by } = choice.get();
  if (!tl || ticked.length < 2) return;
  const failed = translate("They could not be lined up");
  choice.set({ ...choice.get(), busy: true });
  try {
    const answer = await post<SyncAnswer>("ops/analyse.sync", { srcs: ticked, by, timeline: tl.id });
    const angles = answer?.result?.angles;
    if (answer?.status !== "ok" || !angles) {
      notifyRefused(failed, answer?.error);
      return;
    }
    const span = groupSpan(angles, readNow().sources, tl.fps);
    // The engine's refusal is told by the wrapper; the sheet is done either way.
    await runEdit([{ op: "multicam", angles, in: span.in, len: span.len, at: playheadFrame() }]);
    choice.set({ ...choice.get(), ticked: [] });
    closeSheet();
  } catch (error) {
    if (!leftProject(error)) notifyRefused(failed, error instanceof Error ? error.message : undefined);
  } finally {
    choice.set({ ...choice.get(), busy: false });
  }
}

export function MulticamSheet(): ReactElement {
  const { ticked, by, busy } = choice.use();
  const sources = useApp((s) => s.sources);
  const hasTimeline = useApp((s) => s.tl !== undefined);
  const films = Object.values(sources).filter((s) => (s.media?.length ?? 0) > 0 && !s.still);
  const footer = (
    <>
      <Button variant="quiet" onClick={closeSheet}>{translate("Cancel")}</Button>
      <Button variant="primary" disabled={busy || ticked.length < 2 || !hasTimeline} onClick={() => void lineUpAndLayDown()}>
        {busy ? translate("Lining up…") : translate("Line up and lay down")}
      </Button>
    </>
  );
  return (
    <Sheet open close={closeSheet} title={translate("New multicam clip")} footer={footer}>
      <div className={css.sources}>
        {films.map((s) => (
          <Checkbox key={s.id} label={s.name} checked={ticked.includes(s.id)} change={(on) => tick(s.id, on)} />
        ))}
      </div>
      <SheetRow label={translate("Line up by")}>
        <Select
          label={translate("Line up by")}
          value={by}
          options={[
            { value: "sound", label: translate("Their sound") },
            { value: "timecode", label: translate("Their timecode") },
          ]}
          change={(next) => choice.set({ ...choice.get(), by: next === "timecode" ? "timecode" : "sound" })}
        />
      </SheetRow>
      <SheetNote text={translate("The first ticked is the first angle. Number keys cut between angles as it plays.")} />
    </Sheet>
  );
}
