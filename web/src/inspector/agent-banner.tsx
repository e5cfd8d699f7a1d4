// The pill over the timeline viewer while an agent works on the timeline on
// screen; a click opens the run's thread in the chat.
import type { ReactElement } from "react";
import { useApp, type Json } from "../state/store";
import { translate } from "../i18n/language";
import { showChat } from "../view/dock";
import { setThread } from "../view/view";
import css from "./viewer-panel.module.css";

const text = (value: unknown): string => (typeof value === "string" ? value : "");

export function AgentBanner(): ReactElement | null {
  const timeline = useApp((s) => s.tl?.id);
  const run = useApp((s) => s.runs.find((r) => r.status === "running" && timeline !== undefined && r.timeline === timeline));
  const onScreen = useApp((s) => s.onScreen);
  const agents = useApp((s) => s.harnesses);
  if (!run) return null;
  const agent = agents.find((a: Json) => a.id === run.agent);
  const name = text(onScreen?.agent) || text(agent?.name) || translate("Agent");
  const what = onScreen ? translate("showing its proposal") : translate("working");
  const open = () => {
    setThread(text(run.thread) || text(run.id));
    showChat();
  };
  return (
    <div className={css.banner}>
      <button type="button" className={css.bannerIn} onClick={open}>
        <span className={`${css.bannerDot} ${css.bannerPulse}`} aria-hidden="true" />
        <span className={css.bannerAgent} title={name}>
          {name}
        </span>{" "}
        <span className={css.bannerWhat}>· {what}</span>
      </button>
    </div>
  );
}
