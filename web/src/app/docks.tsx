// The Media and Edit pages: which panels each dock holds, where a panel goes
// when it is opened, and the default layout for the window's width.
import { useMemo, type ReactElement } from "react";
import type { AddPanelOptions, DockviewApi } from "dockview";
import { translate } from "../i18n/language";
import { Dock, type DockDef, type PanelDef } from "../view/dock";
import { isNarrow } from "../view/layouts";
import { ViewerPanel } from "../inspector/viewer-panel";
import { part } from "./later-part";

// The panels beside the viewers are drawn only after the first picture, so
// their code is loaded then, off the way to it.
const InspectorPane = part("InspectorPane");
const TimelinePanel = part("TimelinePanel");
const ChatPanel = part("ChatPanel");
const ScopesPanel = part("ScopesPanel");
const KeyframesPanel = part("KeyframesPanel");
const HistoryList = part("HistoryList");
const MediaPool = part("MediaPool");
const AnglesView = part("AnglesView");
const BinsPanel = part("BinsPanel");
const ClipsPanel = part("ClipsPanel");
const ClipInfoPanel = part("ClipInfoPanel");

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
function nextTo(api: DockviewApi, choices: Array<[string, Direction]>, edge: "left" | "right" | "below"): Position {
  for (const [id, direction] of choices) if (onScreen(api, id)) return { referencePanel: id, direction };
  return { direction: edge };
}

// The body of a panel with nothing of its own to draw: only its name.
function emptyPanel(title: string) {
  return () => (
    <div className="panel-empty" role="region" aria-label={title}>
      <span>{title}</span>
    </div>
  );
}

function panel(id: string, title: string, more: Omit<PanelDef, "id" | "title" | "draw"> = {}): PanelDef {
  return { id, title, draw: emptyPanel(title), ...more };
}

function viewer(side: "source" | "record", title: string, more: Omit<PanelDef, "id" | "title" | "draw">): PanelDef {
  return { ...panel(side, title, more), draw: (live) => <ViewerPanel side={side} live={live} /> };
}

// The Media page's source viewer, with the smaller footer.
function MediaViewer({ live }: { live: boolean }): ReactElement {
  return <ViewerPanel side="source" compact live={live} />;
}

const chatWidth = (width: number) => clampShare(width, 0.25, 300, 400);

export function editDock(): DockDef {
  // The size rules need the dock; `place` runs just before and hands it over.
  let dock: DockviewApi | undefined;
  const panels: PanelDef[] = [
    { ...panel("pool", translate("Media Pool"), { minWidth: 160, place: (api) => nextTo(api, [["source", "left"]], "left") }), draw: () => <MediaPool /> },
    viewer("source", translate("Source"), {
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
    }),
    viewer("record", translate("Timeline Viewer"), { minWidth: 200, minHeight: 160, place: () => ({ direction: "right" }) }),
    {
      ...panel("inspector", translate("Inspector"), {
        minWidth: 200,
        place: (api) =>
          nextTo(api, [["history", "within"], ...(isNarrow(window.innerWidth) ? [["chat", "within"] as [string, Direction]] : []), ["record", "right"]], "right"),
      }),
      draw: () => <InspectorPane />,
    },
    { ...panel("history", translate("History"), { minWidth: 200, place: (api) => nextTo(api, [["inspector", "within"]], "right") }), draw: () => <HistoryList /> },
    { ...panel("timeline", translate("Timeline"), { minHeight: 140, place: () => ({ direction: "below" }) }), draw: () => <TimelinePanel /> },
    { ...panel("scopes", translate("Scopes"), { minWidth: 200, place: (api) => nextTo(api, [["inspector", "within"]], "right") }), draw: () => <ScopesPanel /> },
    {
      ...panel("keys", translate("Keyframes"), {
        minHeight: 120,
        place: (api) => {
          dock = api;
          return nextTo(api, [["timeline", "below"]], "below");
        },
        size: () => ({ height: clampShare(dock?.height ?? 0, 0.22, 160, 240) }),
      }),
      draw: () => <KeyframesPanel />,
    },
    {
      ...panel("multicam", translate("Multicam"), {
        minWidth: 200,
        place: (api) => nextTo(api, [["source", "within"], ["record", "left"]], "left"),
      }),
      draw: () => <AnglesView />,
    },
    {
      ...panel("chat", translate("Chat"), {
        minWidth: 300,
        place: (api) => (isNarrow(window.innerWidth) ? nextTo(api, [["inspector", "within"]], "right") : { direction: "right" }),
      }),
      draw: () => <ChatPanel />,
    },
  ];
  return {
    page: "edit",
    panels,
    shipped: [["pool"], ["source"], ["record"], ["inspector", "history"], ["timeline"], ["chat"]],
    first: "record",
    build: (add, size, api, narrow) => {
      const width = () => api.width;
      if (narrow) {
        add("record");
        add("pool", { referencePanel: "record", direction: "left" });
        add("timeline", { direction: "below" });
        add("chat", { direction: "right" });
        add("inspector", { referencePanel: "chat", direction: "within" });
        add("history", { referencePanel: "chat", direction: "within" });
        api.getPanel("chat")?.api.setActive();
      } else {
        add("source");
        add("pool", { referencePanel: "source", direction: "left" });
        add("record", { referencePanel: "source", direction: "right" });
        add("inspector", { referencePanel: "record", direction: "right" });
        add("history", { referencePanel: "inspector", direction: "within" });
        api.getPanel("inspector")?.api.setActive();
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

export function mediaDock(): DockDef {
  return {
    page: "media",
    panels: [
      { ...panel("bins", translate("Bins"), { minWidth: 140, place: () => ({ direction: "left" }) }), draw: () => <BinsPanel /> },
      { ...panel("clips", translate("Clips"), { minWidth: 240, place: () => ({ direction: "right" }) }), draw: () => <ClipsPanel /> },
      {
        ...panel("viewer", translate("Viewer"), { minWidth: 220, minHeight: 160, place: () => ({ direction: "right" }) }),
        draw: (live) => <MediaViewer live={live} />,
      },
      {
        ...panel("info", translate("Clip Info"), { minWidth: 220, place: (api) => nextTo(api, [["viewer", "below"]], "right") }),
        draw: () => <ClipInfoPanel />,
      },
      { ...panel("chat", translate("Chat"), { minWidth: 300, place: () => ({ direction: "right" }) }), draw: () => <ChatPanel /> },
    ],
    shipped: [["bins"], ["clips"], ["viewer"], ["info"], ["chat"]],
    build: (add, size, api) => {
      const width = () => api.width;
      add("clips");
      add("bins", { referencePanel: "clips", direction: "left" });
      add("viewer", { referencePanel: "clips", direction: "right" });
      add("info", { referencePanel: "viewer", direction: "below" });
      add("chat", { direction: "right" });
      size("bins", () => clampShare(width(), 0.13, 160, 220));
      size("clips", () => Math.round((width() - chatWidth(width()) - clampShare(width(), 0.13, 160, 220)) * 0.6));
      size("chat", () => chatWidth(width()));
    },
  };
}

export function EditPage(): ReactElement {
  const def = useMemo(editDock, []);
  return <Dock def={def} />;
}

export function MediaPage(): ReactElement {
  const def = useMemo(mediaDock, []);
  return <Dock def={def} />;
}
