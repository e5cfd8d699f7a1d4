// What the player and the native viewer client share: a watch of an
// element's place, the view routes' POST, and the count of open native
// viewers, which marks the page and keeps the shell's backdrop in the theme.

import { invoke } from "../lib/shell";
import type { Timeline } from "../lib/records.gen";

// Calls onMove when the element moves or changes size, as an intersection
// observer whose margin cuts the viewport down to the element's box sees it.
export function watchMove(element: Element, onMove: () => void): () => void {
  let observer: IntersectionObserver | undefined;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let box: DOMRect;
  const refresh = (notify: boolean, threshold = 1) => {
    observer?.disconnect();
    observer = undefined;
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
    box = element.getBoundingClientRect();
    if (notify) onMove();
    if (box.width === 0 || box.height === 0) return;
    const root = document.documentElement;
    const margin = [box.top, root.clientWidth - box.right, root.clientHeight - box.bottom, box.left]
      .map((d) => `${-Math.floor(d)}px`)
      .join(" ");
    const held = Math.min(1, Math.max(0, threshold)) || 1;
    let first = true;
    const seen = (entries: IntersectionObserverEntry[]) => {
      const ratio = entries[0]?.intersectionRatio ?? 0;
      if (ratio !== held) {
        if (!first) return refresh(true);
        if (ratio > 0) return refresh(false, ratio);
        timer = setTimeout(() => refresh(false, 1e-7), 1000);
      } else if (ratio === 1) {
        const now = element.getBoundingClientRect();
        if (now.x !== box.x || now.y !== box.y || now.width !== box.width || now.height !== box.height)
          return refresh(true);
      }
      first = false;
    };
    try {
      observer = new IntersectionObserver(seen, { root: document, rootMargin: margin, threshold: held });
    } catch {
      observer = new IntersectionObserver(seen, { rootMargin: margin, threshold: held });
    }
    observer.observe(element);
  };
  refresh(false);
  return () => {
    if (timer !== undefined) clearTimeout(timer);
    observer?.disconnect();
  };
}

// The view routes' POST: a failed answer throws its text as it is.
export async function postJson<T = unknown>(url: string, body: unknown): Promise<T> {
  const answer = await fetch(url, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify(body),
  });
  if (!answer.ok) throw new Error(await answer.text());
  return (await answer.json()) as T;
}

export function viewTimeline(timeline: Timeline): { tl: string; timeline: Timeline } {
  return { tl: timeline.id, timeline };
}

// The theme's background behind the transparent page: "#rrggbb" only.
export function backdropColour(value: string): { r: number; g: number; b: number } | undefined {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(value.trim());
  if (!m) return undefined;
  return { r: parseInt(m[1], 16), g: parseInt(m[2], 16), b: parseInt(m[3], 16) };
}

function watchBackdrop(): () => void {
  const send = () => {
    const colour = backdropColour(getComputedStyle(document.body).getPropertyValue("--bg"));
    if (colour) void invoke("viewer_backdrop", colour);
  };
  send();
  const observer = new MutationObserver(send);
  observer.observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });
  return () => observer.disconnect();
}

let open = 0;
let stopBackdrop: (() => void) | undefined;

export const nativeViewerAttribute = "data-native-viewer";

// A native viewer opened (+1) or closed (−1).
export function countNativeViewer(by: 1 | -1): void {
  const was = open;
  open = Math.max(0, open + by);
  if (was === 0 && open === 1) {
    document.documentElement.setAttribute(nativeViewerAttribute, "");
    stopBackdrop = watchBackdrop();
  } else if (was > 0 && open === 0) {
    document.documentElement.removeAttribute(nativeViewerAttribute);
    stopBackdrop?.();
    stopBackdrop = undefined;
  }
}
