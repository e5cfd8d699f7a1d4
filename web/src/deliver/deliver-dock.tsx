// The Deliver page: Render, Queue, Hand off and the chat, docked.
import { useMemo, type ReactElement } from "react";
import { translate } from "../i18n/language";
import { ChatPanel } from "../chat/chat-panel";
import { Dock, type DockDef } from "../view/dock";
import { HandOffPanel } from "./hand-off-panel";
import { QueuePanel } from "./queue-panel";
import { RenderPanel } from "./render-panel";

export function deliverDock(): DockDef {
  return {
    page: "deliver",
    panels: [
      { id: "render", title: translate("Render"), draw: () => <RenderPanel />, minWidth: 260, place: () => ({ direction: "left" }) },
      { id: "queue", title: translate("Queue"), draw: () => <QueuePanel />, minWidth: 260 },
      {
        id: "handoff",
        title: translate("Hand off"),
        draw: () => <HandOffPanel />,
        minWidth: 220,
        place: (api) => (api.getPanel("queue")?.group.api.isVisible ? { referencePanel: "queue", direction: "right" } : { direction: "right" }),
      },
      { id: "chat", title: translate("Chat"), draw: () => <ChatPanel />, minWidth: 300, place: () => ({ direction: "right" }) },
    ],
    shipped: [["render"], ["queue"], ["handoff"], ["chat"]],
    build: ({ add, size }) => {
      add("queue");
      add("render", { referencePanel: "queue", direction: "left" });
      add("handoff", { referencePanel: "queue", direction: "right" });
      add("chat", { direction: "right" });
      size("render", 380);
      size("handoff", 300);
      size("chat", 380);
    },
  };
}

export function DeliverPage(): ReactElement {
  const def = useMemo(() => deliverDock(), []);
  return <Dock def={def} />;
}
