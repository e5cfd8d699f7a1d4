// A clip's node or mask list as a section edits it: sliders preview and land
// on release, selects, toggles and buttons land at once.
import { useCallback, useMemo } from "react";
import { preview, readNow } from "../state/store";
import type { Clip, Mask, Secondary } from "../lib/records";
import { useWorkingValues } from "./working-values";

type Field = "secondaries" | "masks";
type Item<F extends Field> = F extends "secondaries" ? Secondary : Mask;

export function useWorkingList<F extends Field>(clip: Clip, field: F) {
  const stored = useMemo(() => ({ list: (clip[field] ?? []) as Item<F>[] }), [clip, field]);
  const toPatch = useCallback((v: { list: Item<F>[] }) => ({ [field]: v.list }), [field]);
  const toCommand = useCallback((v: { list: Item<F>[] }) => ({ op: "set", clip: clip.id, [field]: v.list }), [clip.id, field]);
  const { values, change, commit, set } = useWorkingValues(clip.id, stored, toPatch, toCommand);
  const slide = useCallback((list: Item<F>[]) => change("list", list), [change]);
  const now = useCallback(
    async (list: Item<F>[]) => {
      await set({ list });
      if (readNow().preview?.clip === clip.id) preview();
    },
    [set, clip.id],
  );
  return { list: values.list, slide, commit, now };
}
