// The clip's rows at the head of the inspector. The time rows take a typed
// time code, as editors do: Enter or leaving the field makes the edit,
// Escape puts the clip's own time back.
import { useRef, useState, type KeyboardEvent, type ReactElement } from "react";
import { runCommands } from "../edits/clip-edits";
import type { Command } from "../edits/edit-wrapper";
import { translate } from "../i18n/language";
import { Fault } from "../kit/controls";
import type { Clip, Source, Timeline } from "../lib/records";
import { clipEnd, isGenerated, readTimeCode, sourceLength, timeCode, timelineTimeCode } from "../lib/timeline";
import css from "./inspector.module.css";

export type TimeRow = "start" | "end" | "duration" | "in" | "out";

// "10 / 40 fr": the source frames left before and after the clip.
export function handlesText(clip: Clip, source: Source | undefined, rate: number): string {
  if (!source) return "—";
  if (source.still) return translate("Still");
  const after = sourceLength(source, rate) - clip.in - clip.len;
  return translate("{in} / {out} fr", { in: clip.in, out: after });
}

// The command a time typed into a row asks for, or the sentence saying why
// there is none. Start and Source in keep the clip's length; End, Duration
// and Source out change it at its tail.
export function timeRowEdit(tl: Timeline, clip: Clip, row: TimeRow, typed: string): Command | string {
  const read = readTimeCode(typed, tl.fps);
  if (read === "unreadable") return translate("“{text}” is not a time code. Type it as HH:MM:SS:FF.", { text: typed.trim() });
  if (read === "frames") return translate("The frames run up to {last} at this rate.", { last: (Math.round(tl.fps || 0) || 24) - 1 });
  const tail = (len: number): Command | string =>
    len < 1 ? translate("A clip lasts at least one frame.") : { op: "trim", clip: clip.id, edge: "tail", delta: len - clip.len, ripple: false };
  switch (row) {
    case "start": {
      const at = read - (tl.start ?? 0);
      return at < 0 ? translate("That is before the timeline starts.") : { op: "move", clip: clip.id, at };
    }
    case "end":
      return tail(read - (tl.start ?? 0) - clip.at);
    case "duration":
      return tail(read);
    case "in":
      return { op: "slip", clip: clip.id, delta: read - clip.in };
    case "out":
      return tail(read - clip.in);
  }
}

function TimeField({ tl, clip, row, label, value }: { tl: Timeline; clip: Clip; row: TimeRow; label: string; value: string }): ReactElement {
  const [fault, setFault] = useState("");
  // The text last sent: leaving the field after Enter sends it no second time.
  const sent = useRef<string | undefined>(undefined);
  const commit = (input: HTMLInputElement) => {
    if (input.value === value || input.value === sent.current) {
      if (input.value === value) setFault("");
      return;
    }
    const edit = timeRowEdit(tl, clip, row, input.value);
    if (typeof edit === "string") {
      setFault(edit);
      return;
    }
    setFault("");
    sent.current = input.value;
    // A refused edit is told by the edit itself; the field shows the clip's time again.
    void runCommands([edit]).then((answer) => {
      sent.current = undefined;
      if (!answer) input.value = value;
    });
  };
  const keys = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      commit(e.currentTarget);
    } else if (e.key === "Escape") {
      e.preventDefault();
      e.currentTarget.value = value;
      setFault("");
      e.currentTarget.blur();
    }
  };
  return (
    <>
      <dt>{label}</dt>
      <dd>
        {/* Keyed by the time, so the field shows the clip's new time after an edit. */}
        <input key={value} className={css.time} type="text" defaultValue={value} aria-label={label} aria-invalid={fault !== ""}
          spellCheck={false} onFocus={(e) => e.currentTarget.select()} onBlur={(e) => commit(e.currentTarget)} onKeyDown={keys} />
      </dd>
      {fault && <Fault className={css.timeFault} text={fault} />}
    </>
  );
}

export function TimeRows({ tl, clip, source }: { tl: Timeline; clip: Clip; source: Source | undefined }): ReactElement {
  const times: Array<[TimeRow, string, string]> = [
    ["start", translate("Start"), timelineTimeCode(tl, clip.at)],
    ["end", translate("End"), timelineTimeCode(tl, clipEnd(clip))],
    ["duration", translate("Duration"), timeCode(clip.len, tl.fps)],
  ];
  if (!isGenerated(clip)) times.push(["in", translate("Source in"), timeCode(clip.in, tl.fps)], ["out", translate("Source out"), timeCode(clip.in + clip.len, tl.fps)]);
  return (
    <dl className={css.rows}>
      <dt>{translate("Track")}</dt>
      <dd>{clip.track}</dd>
      {times.map(([row, label, value]) => (
        <TimeField key={row} tl={tl} clip={clip} row={row} label={label} value={value} />
      ))}
      {!isGenerated(clip) && (
        <>
          <dt>{translate("Handles")}</dt>
          <dd>{handlesText(clip, source, tl.fps)}</dd>
        </>
      )}
    </dl>
  );
}
