// A source card's keys and context menu: Delete removes the source with its
// clips at once (Undo brings them back).
import { useState, type KeyboardEvent, type MouseEvent, type ReactElement } from "react";
import { removeSources } from "../flows/quick-ops";
import { translate } from "../i18n/language";
import { Menu, type MenuItem } from "../kit/menu";
import type { Source } from "../lib/records";

export function useSourceMenu(source: Source, items: MenuItem[]): {
  props: { onKeyDown: (e: KeyboardEvent) => void; onContextMenu: (e: MouseEvent) => void };
  menu: ReactElement | null;
} {
  const [at, setAt] = useState<{ x: number; y: number } | null>(null);
  const props = {
    onKeyDown: (e: KeyboardEvent) => {
      if ((e.key !== "Delete" && e.key !== "Backspace") || e.metaKey || e.ctrlKey || e.altKey) return;
      e.preventDefault();
      e.stopPropagation();
      void removeSources([source.id]);
    },
    onContextMenu: (e: MouseEvent) => {
      e.preventDefault();
      setAt({ x: e.clientX, y: e.clientY });
    },
  };
  const all: MenuItem[] = [
    ...items,
    "sep",
    { label: translate("Remove from project"), icon: "trash", key: "Delete", select: () => void removeSources([source.id]) },
  ];
  const menu = at ? <Menu items={all} at={at} open close={() => setAt(null)} /> : null;
  return { props, menu };
}
