// The page's side of one shell native viewer: the shell's window under the
// player's canvas, the backend's frame view at the size shown, and which
// frame the shell presents.

import { translate } from "../i18n/language";
import { notify } from "../kit/notices";
import { backendRestartedEvent, inShell, invoke, shellCommand } from "../lib/shell";
import type { Timeline } from "../lib/records.gen";
import { countNativeViewer, postJson, viewTimeline } from "./native-utils";

export const pageViewerKey = "tulvo-editor:page-viewer";
export const underNativeAttribute = "data-under-native";

export interface FrameView {
  id: string;
  file: string;
  w: number;
  h: number;
  form: string;
  slots: number;
}

interface Want {
  timeline: Timeline;
  f: number;
  speed: number;
}

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

// The frame size asked for a picture shown width × height: even, at least 16.
export function frameSize(width: number, height: number): { w: number; h: number } {
  return { w: Math.max(16, Math.round(width / 2) * 2), h: Math.max(16, Math.round(height / 2) * 2) };
}

// Each client's elements under its stage; their union carries the mark.
const under = new Map<ViewerClient, Set<Element>>();
const probes: Array<[number, number]> = [
  [0.5, 0.5],
  [0.02, 0.02],
  [0.98, 0.02],
  [0.02, 0.98],
  [0.98, 0.98],
];

export function markUnderNative(client: ViewerClient, stage: Element | undefined): void {
  if (stage) {
    const found = new Set<Element>();
    const box = stage.getBoundingClientRect();
    for (const [fx, fy] of probes) {
      let inside = false;
      for (const el of document.elementsFromPoint(box.left + box.width * fx, box.top + box.height * fy)) {
        const within = stage.contains(el);
        if (within) inside = true;
        else if (inside && el !== document.body && el !== document.documentElement) found.add(el);
      }
    }
    under.set(client, found);
  } else {
    under.delete(client);
  }
  const all = new Set<Element>();
  for (const set of under.values()) for (const el of set) all.add(el);
  for (const el of all) if (!el.hasAttribute(underNativeAttribute)) el.setAttribute(underNativeAttribute, "");
  for (const el of Array.from(document.querySelectorAll(`[${underNativeAttribute}]`)))
    if (!all.has(el)) el.removeAttribute(underNativeAttribute);
}

let made = 0;

// The clients alive in this page, attached again after such a restart.
const live = new Set<ViewerClient>();
let hearing = false;
let toldInPage = false;

function hearRestarts(): void {
  if (hearing) return;
  hearing = true;
  window.addEventListener(backendRestartedEvent, () => {
    for (const client of live) client.reattach();
  });
}

// Once a page: the picture is drawn here, not by the shell's viewer.
function tellDrawnInPage(): void {
  if (toldInPage) return;
  toldInPage = true;
  notify(translate("The picture is drawn in the page"), {
    line: translate("tulvolabs can’t show its own viewer on this display, so playback may be less smooth."),
  });
}

export class ViewerClient {
  readonly id: string;
  deep = false;
  hdr = false;
  sv: FrameView | undefined;
  dead = false;
  ask = 0;
  said = "";
  placed = "";
  want: Want | undefined;
  asked: (Want & { view: string }) | undefined;
  running = false;
  size = { w: 0, h: 0 };
  resize: ReturnType<typeof setTimeout> | undefined;
  looked = 0;
  error = "";

  private constructor() {
    this.id = "nv" + ++made;
  }

  // A client, or none outside the shell, with the in-page viewer chosen, or
  // when the shell cannot make one (its text is left in window.__tulvoViewer).
  static async open(): Promise<ViewerClient | undefined> {
    if (!inShell()) return undefined;
    try {
      if (localStorage.getItem(pageViewerKey) === "1") return undefined;
    } catch {
      // No storage: the shell's viewer it is.
    }
    const client = new ViewerClient();
    try {
      const answer = (await shellCommand("viewer_open", { id: client.id })) as { deep?: unknown; hdr?: unknown };
      client.deep = answer?.deep === true;
      client.hdr = Boolean(answer?.hdr);
    } catch (e) {
      (window as unknown as { __tulvoViewer?: string }).__tulvoViewer = String(e instanceof Error ? e.message : e);
      tellDrawnInPage();
      return undefined;
    }
    countNativeViewer(1);
    live.add(client);
    hearRestarts();
    return client;
  }

  // The backend started again and its frame views went with it: the
  // picture is asked for again on a new one.
  reattach(): void {
    if (this.dead) return;
    this.sv = undefined;
    this.asked = undefined;
    this.ask = 0;
    this.said = "";
    this.error = "";
    void this.run();
  }

  close(): void {
    if (this.dead) return;
    this.dead = true;
    live.delete(this);
    if (this.resize !== undefined) clearTimeout(this.resize);
    markUnderNative(this, undefined);
    void invoke("viewer_close", { id: this.id });
    if (this.sv) void postJson("api/view/close", { id: this.sv.id }).catch(() => {});
    countNativeViewer(-1);
  }

  place(box: Box, width: number, height: number, shown: boolean, stage: Element): void {
    const scale = window.devicePixelRatio || 1;
    const key = [Math.round(box.x), Math.round(box.y), Math.round(box.w), Math.round(box.h), scale, shown].join(",");
    const now = Date.now();
    if (key !== this.placed || now - this.looked > 1000) {
      this.looked = now;
      markUnderNative(this, shown ? stage : undefined);
    }
    if (key !== this.placed) {
      this.placed = key;
      void invoke("viewer_place", { id: this.id, x: box.x, y: box.y, w: box.w, h: box.h, scale, shown });
    }
    const size = frameSize(width, height);
    if (size.w !== this.size.w || size.h !== this.size.h) {
      this.size = size;
      if (this.resize !== undefined) clearTimeout(this.resize);
      this.resize = undefined;
      if (this.sv) this.resize = setTimeout(() => void this.run(), 150);
      else void this.run();
    }
  }

  hide(): void {
    markUnderNative(this, undefined);
    this.placed = "";
    void invoke("viewer_place", { id: this.id, x: 0, y: 0, w: 1, h: 1, scale: 1, shown: false });
  }

  show(timeline: Timeline, frame: number): void {
    this.want = { timeline, f: frame, speed: 0 };
    void this.run();
  }

  play(timeline: Timeline, frame: number, speed: number): void {
    this.want = { timeline, f: frame, speed };
    void this.run();
  }

  // Which frame the shell presents: dir 1 forwards, −1 backwards, 0 still.
  at(frame: number, dir: number): void {
    const said = `${this.ask}:${frame}:${dir}`;
    if (this.ask === 0 || said === this.said) return;
    this.said = said;
    void invoke("viewer_frame", { id: this.id, ask: this.ask, frame, dir });
  }

  still(timeline: Timeline, frame: number): string {
    if (timeline.id.startsWith("src:"))
      return `api/frame?src=${encodeURIComponent(timeline.id.slice(4))}&frame=${frame}&w=960`;
    return `api/frame?tl=${encodeURIComponent(timeline.id)}&at=${frame}&w=960`;
  }

  async info(): Promise<Record<string, unknown>> {
    let app: unknown;
    try {
      app = await shellCommand("viewer_info", { id: this.id });
    } catch (e) {
      app = String(e instanceof Error ? e.message : e);
    }
    return { id: this.id, sv: this.sv, ask: this.ask, size: this.size, placed: this.placed, error: this.error, app };
  }

  // One loop at a time; it follows the latest want until nothing is left to ask.
  async run(): Promise<void> {
    if (this.running) return;
    this.running = true;
    try {
      while (!this.dead) {
        const { w, h } = this.size;
        if (w > 0 && h > 0 && (!this.sv || this.sv.w !== w || this.sv.h !== h)) {
          const view = await postJson<FrameView>("api/view/open", { w, h, hdr: this.hdr });
          await shellCommand("viewer_attach", { id: this.id, file: view.file });
          const old = this.sv;
          this.sv = view;
          this.asked = undefined;
          if (old) void postJson("api/view/close", { id: old.id }).catch(() => {});
          continue;
        }
        const want = this.want;
        const view = this.sv;
        if (!want || !view) break;
        const asked = this.asked;
        if (asked && asked.view === view.id && asked.timeline === want.timeline && asked.f === want.f && asked.speed === want.speed)
          break;
        this.asked = { ...want, view: view.id };
        const body = { id: view.id, ...viewTimeline(want.timeline), at: want.f };
        if (want.speed) {
          const answer = await postJson<{ gen: number }>("api/view/play", { ...body, speed: Math.round(want.speed) });
          this.ask = answer.gen;
        } else {
          const answer = await postJson<{ gen: number }>("api/view/show", body);
          this.ask = answer.gen;
          this.at(want.f, 0);
        }
      }
    } catch (e) {
      this.error = String(e instanceof Error ? e.message : e);
      this.asked = undefined;
    } finally {
      this.running = false;
    }
  }
}
