// The working copy an inspector section edits: previewed while a control
// moves, written as one engine command when the gesture ends.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { runEdit, type Command } from "../edits/edit-wrapper";
import { preview, readNow } from "../state/store";
import type { Clip } from "../lib/records";

const keyPause = 600;

// A key event from a range input or anything with the slider role.
export function isSliderEvent(e: Pick<KeyboardEvent, "target">): boolean {
  const target = e.target as HTMLElement | null;
  if (!target || typeof target.getAttribute !== "function") return false;
  return (target instanceof HTMLInputElement && target.type === "range") || target.getAttribute("role") === "slider";
}

// Runs the last action given, 600 ms after the last call, or at once when
// the component goes away.
export function useKeyCommit(): (action: () => void) => void {
  const pending = useRef<{ action: () => void; timer: ReturnType<typeof setTimeout> } | undefined>(undefined);
  useEffect(
    () => () => {
      const left = pending.current;
      pending.current = undefined;
      if (!left) return;
      clearTimeout(left.timer);
      left.action();
    },
    [],
  );
  return useCallback((action: () => void) => {
    if (pending.current) clearTimeout(pending.current.timer);
    const timer = setTimeout(() => {
      pending.current = undefined;
      action();
    }, keyPause);
    pending.current = { action, timer };
  }, []);
}

export interface Working<T> {
  values: T;
  change<K extends keyof T>(name: K, value: T[K]): void;
  commit(): Promise<void>;
  set(values: T): Promise<void>;
}

// Removes the live preview when it is still the one this section laid.
function dropPreview(laid: object | undefined): void {
  const now = readNow().preview;
  if (laid && now === laid) preview();
}

export function useWorkingValues<T extends object>(
  clip: string,
  stored: T,
  toPatch: (values: T) => Partial<Clip>,
  toCommand: (values: T, stored: T) => Command,
): Working<T> {
  const key = `${clip}\n${JSON.stringify(stored)}`;
  const [state, setState] = useState({ key, values: stored });
  const live = useRef({ key, values: stored, stored, changed: false, clip, laid: undefined as object | undefined });
  if (live.current.key !== key) {
    live.current = { key, values: stored, stored, changed: false, clip, laid: live.current.laid };
  }
  live.current.stored = stored;
  if (state.key !== key) setState({ key, values: stored });
  const shown = state.key === key ? state.values : stored;

  const change = useCallback(
    <K extends keyof T>(name: K, value: T[K]) => {
      const now = live.current;
      const values = { ...now.values, [name]: value } as T;
      now.values = values;
      now.changed = true;
      setState({ key: now.key, values });
      preview(now.clip, toPatch(values));
      now.laid = readNow().preview;
    },
    [toPatch],
  );

  const commit = useCallback(async () => {
    const now = live.current;
    if (!now.changed) return;
    now.changed = false;
    const laid = now.laid;
    // A gesture that came back to where it started writes nothing.
    if (JSON.stringify(now.values) !== JSON.stringify(now.stored)) await runEdit([toCommand(now.values, now.stored)]);
    dropPreview(laid);
  }, [toCommand]);

  // A gesture still open when the section goes (the selection moved on)
  // lands on its own clip rather than leaving its preview behind.
  const ending = useRef(commit);
  ending.current = commit;
  useEffect(() => () => void ending.current(), []);

  const set = useCallback(
    async (values: T) => {
      await runEdit([toCommand(values, live.current.stored)]);
    },
    [toCommand],
  );

  return { values: shown, change, commit, set };
}
