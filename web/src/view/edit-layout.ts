// The Edit page's dock laid out: its panels, where a panel goes when it is
// opened, and the default layout for the window's width. Free of the panels'
// bodies, so the dock can be built before their code loads.
import type { AddPanelOptions, DockviewApi } from "dockview";
import { translate } from "../i18n/language";
import type { DockLayout, PanelPlace } from "./dock-build";
import { isNarrow } from "./layouts";

type Position = AddPanelOptions["position"];
type Direction = "left" | "right" | "below" | "within";

// round(min(hi, max(lo, width × f))) of the dock's width.
export function clampShare(width: number, f: number, lo: number, hi: number): number {
  return Math.round(Math.min(hi, Math.max(lo, width * f)));
}

// A panel counts as a reference only while its group is on screen.
function onScreen(api: DockviewApi, id: string): boolean {
  const panel = api.getPanel(id);
  return Boolean(panel && panel.group.api.isVisible);
}

// The first listed reference on screen, else the dock's edge.
export function nextTo(api: DockviewApi, choices: Array<[string, Direction]>, edge: "left" | "right" | "below"): Position {
  for (const [id, direction] of choices) if (onScreen(api, id)) return { referencePanel: id, direction };
  return { direction: edge };
}

export const chatWidth = (width: number) => clampShare(width, 0.25, 300, 400);

export function editLayout(): DockLayout {
  // The size rules need the dock; `place` runs just before and hands it over.
  let dock: DockviewApi | undefined;
  const panels: PanelPlace[] = [
    { id: "pool", title: translate("Media Pool"), minWidth: 160, place: (api) => nextTo(api, [["source", "left"]], "left") },
    {
      id: "source",
      title: translate("Source"),
      minWidth: 200,
      minHeight: 160,
      place: (api) => {
        dock = api;
        return nextTo(api, [["record", "left"]], "left");
      },
      size: () => {
        const record = dock?.getPanel("record");
        return record ? { width: Math.round(record.group.api.width / 2) } : undefined;
      },
    },
    { id: "record", title: translate("Timeline Viewer"), minWidth: 200, minHeight: 160, place: () => ({ direction: "right" }) },
    {
      id: "inspector",
      title: translate("Inspector"),
      minWidth: 200,
      place: (api) =>
        nextTo(api, [["history", "within"], ...(isNarrow(window.innerWidth) ? [["chat", "within"] as [string, Direction]] : []), ["record", "right"]], "right"),
    },
    { id: "history", title: translate("History"), minWidth: 200, place: (api) => nextTo(api, [["inspector", "within"]], "right") },
    { id: "timeline", title: translate("Timeline"), minHeight: 140, place: () => ({ direction: "below" }) },
    { id: "scopes", title: translate("Scopes"), minWidth: 200, place: (api) => nextTo(api, [["inspector", "within"]], "right") },
    {
      id: "keys",
      title: translate("Keyframes"),
      minHeight: 120,
      place: (api) => {
        dock = api;
        return nextTo(api, [["timeline", "below"]], "below");
      },
      size: () => ({ height: clampShare(dock?.height ?? 0, 0.22, 160, 240) }),
    },
    {
      id: "multicam",
      title: translate("Multicam"),
      minWidth: 200,
      place: (api) => nextTo(api, [["source", "within"], ["record", "left"]], "left"),
    },
    {
      id: "chat",
      title: translate("Chat"),
      minWidth: 300,
      place: (api) => (isNarrow(window.innerWidth) ? nextTo(api, [["inspector", "within"]], "right") : { direction: "right" }),
    },
  ];
  return {
    page: "edit",
    panels,
    shipped: [["pool"], ["source"], ["record"], ["inspector", "history"], ["timeline"], ["chat"]],
    first: "record",
    build: ({ add, size, front }, api, narrow) => {
      const width = () => api.width;
      if (narrow) {
        add("record");
        add("pool", { referencePanel: "record", direction: "left" });
        add("timeline", { direction: "below" });
        add("chat", { direction: "right" });
        add("inspector", { referencePanel: "chat", direction: "within" });
        add("history", { referencePanel: "chat", direction: "within" });
        front("chat");
      } else {
        add("source");
        add("pool", { referencePanel: "source", direction: "left" });
        add("record", { referencePanel: "source", direction: "right" });
        add("inspector", { referencePanel: "record", direction: "right" });
        add("history", { referencePanel: "inspector", direction: "within" });
        front("inspector");
        add("timeline", { direction: "below" });
        add("chat", { direction: "right" });
      }
      size("chat", () => chatWidth(width()));
      size("pool", () => clampShare(width(), 0.16, 160, 250));
      if (!narrow) {
        size("inspector", () => clampShare(width(), 0.18, 200, 280));
        size("source", () =>
          Math.round((width() - chatWidth(width()) - clampShare(width(), 0.16, 160, 250) - clampShare(width(), 0.18, 200, 280) - 20) / 2),
        );
      }
      size("timeline", () => Math.round(api.height * 0.45), "height");
    },
  };
}

