// The Media and Edit pages: which panels each dock holds, where a panel goes
// when it is opened, and the default layout for the window's width (the Edit
// page's in its own layout).
import { useMemo, type ReactElement } from "react";
import { translate } from "../i18n/language";
import { Dock, type DockDef, type PanelDef } from "../view/dock";
import { chatWidth, clampShare, editLayout, nextTo } from "../view/edit-layout";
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

// The Media page's source viewer, with the smaller footer.
function MediaViewer({ live }: { live: boolean }): ReactElement {
  return <ViewerPanel side="source" compact live={live} />;
}

// The Edit page's panels are drawn in its laid out dock.
export function editDock(): DockDef {
  const draws: Record<string, PanelDef["draw"]> = {
    pool: () => <MediaPool />,
    source: (live) => <ViewerPanel side="source" live={live} />,
    record: (live) => <ViewerPanel side="record" live={live} />,
    inspector: () => <InspectorPane />,
    history: () => <HistoryList />,
    timeline: () => <TimelinePanel />,
    scopes: () => <ScopesPanel />,
    keys: () => <KeyframesPanel />,
    multicam: () => <AnglesView />,
    chat: () => <ChatPanel />,
  };
  const layout = editLayout();
  return { ...layout, panels: layout.panels.map((p) => ({ ...p, draw: draws[p.id] ?? emptyPanel(p.title) })) };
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
    build: ({ add, size }, api) => {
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
