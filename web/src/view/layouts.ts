// Stored dock layouts: which one a page uses again, and the chat's width rule.
import type { SerializedDockview } from "dockview";

export const layoutVersion = 2;
export const narrowBelow = 1600;
// Closing these panels does not count as the artist changing the layout.
export const freePanels = new Set(["source", "chat"]);

export interface LayoutRecord {
  layout: SerializedDockview;
  narrow: boolean;
  own: boolean;
}

export function layoutKey(page: string): string {
  return `tulvo-editor:layout:${layoutVersion}:${page}`;
}

export function isNarrow(width: number): boolean {
  return width < narrowBelow;
}

interface GridNode {
  type: "leaf" | "branch";
  data: unknown;
}

// Each group as its sorted panel ids joined by "+", the groups sorted.
export function groupSignature(layout: SerializedDockview): string {
  const groups: string[] = [];
  const walk = (node: GridNode) => {
    if (node.type === "leaf") groups.push([...((node.data as { views?: string[] }).views ?? [])].sort().join("+"));
    else for (const child of node.data as GridNode[]) walk(child);
  };
  walk(layout.grid.root as GridNode);
  return groups.sort().join(",");
}

export function shippedSignature(shipped: string[][]): string {
  return shipped.map((g) => [...g].sort().join("+")).sort().join(",");
}

export function readLayout(page: string, shipped: string[][], storage: Storage = localStorage): LayoutRecord | undefined {
  try {
    const text = storage.getItem(layoutKey(page));
    if (!text) return undefined;
    const stored = JSON.parse(text);
    if (stored?.layout?.grid) return { layout: stored.layout, narrow: Boolean(stored.narrow), own: Boolean(stored.own) };
    if (stored?.grid) {
      // The older form: a bare layout, made for a wide window.
      return { layout: stored, narrow: false, own: groupSignature(stored) !== shippedSignature(shipped) };
    }
  } catch {
    // An unreadable layout is as good as none.
  }
  return undefined;
}

export function useStored(stored: LayoutRecord | undefined, windowWidth: number): boolean {
  return Boolean(stored && (stored.own || stored.narrow === isNarrow(windowWidth)));
}

export function writeLayout(page: string, record: LayoutRecord, storage: Storage = localStorage): void {
  try {
    storage.setItem(layoutKey(page), JSON.stringify(record));
  } catch {
    // The layout is rebuilt next time.
  }
}

export function forgetLayout(page: string, storage: Storage = localStorage): void {
  try {
    storage.removeItem(layoutKey(page));
  } catch {
    // Nothing to forget.
  }
}

// The chat panel's width after a group was added or a panel moved, or none
// when it may stay as it is.
export function narrowedChat(chatWidth: number, dockWidth: number): number | undefined {
  if (chatWidth > Math.max(440, 0.34 * dockWidth) && chatWidth < dockWidth - 8) {
    return Math.round(Math.min(400, Math.max(300, 0.25 * dockWidth)));
  }
  return undefined;
}
