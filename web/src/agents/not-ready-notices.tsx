// What the chat panel says while its agent can't work yet, and what the
// artist can do about it.
import { useState, type ReactElement, type ReactNode } from "react";
import { askSignIn } from "../account/account-store";
import { readAgents, type Harness } from "../loading/runs";
import { translate } from "../i18n/language";
import { Button, Icon } from "../kit/controls";
import type { IconName } from "../kit/icons";
import { notifyFailure } from "../kit/notices";
import { openSheet } from "../sheets/sheet-store";
import { houseAgent } from "./agent-labels";
import { useBuiltinSetup } from "./builtin-watch";
import css from "./agents.module.css";

function AgentNoticeBox({ icon, children, buttons }: { icon: IconName; children: ReactNode; buttons?: ReactNode }): ReactElement {
  return (
    <div className={css.notice} role="status">
      <Icon name={icon} />
      <div className={css.noticeText}>{children}</div>
      {buttons && <div className={css.noticeButtons}>{buttons}</div>}
    </div>
  );
}

function SignInNotice(): ReactElement {
  return (
    <AgentNoticeBox icon="lock" buttons={<Button size="sm" onClick={askSignIn}>{translate("Sign in")}</Button>}>
      <p>{translate("Sign in to tulvolabs to use Tulvo Edit.")}</p>
      <p className={css.small}>{translate("Free to start, with 100 credits a month.")}</p>
    </AgentNoticeBox>
  );
}

function GettingReadyNotice(): ReactElement | null {
  const { state, slow, retry } = useBuiltinSetup(true);
  if (state === "ready" || state === "looking") return null;
  if (state === "failed") {
    return (
      <AgentNoticeBox icon="circle-alert" buttons={<Button size="sm" variant="quiet" onClick={retry}>{translate("Try again")}</Button>}>
        <p>{translate("Tulvo Edit couldn’t finish getting ready. Check the internet connection and try again.")}</p>
      </AgentNoticeBox>
    );
  }
  return (
    <AgentNoticeBox icon="download">
      <p>
        {slow
          ? translate("Tulvo Edit is still getting ready. A slow connection can take a few minutes.")
          : translate("Tulvo Edit is getting ready. It takes a minute or two.")}
      </p>
    </AgentNoticeBox>
  );
}

// The how-to is what the harness note says after its first "·".
export function notReadyText(agent: Harness): string {
  const name = agent.name || agent.id;
  const note = agent.note ?? "";
  const dot = note.indexOf("·");
  const howTo = dot < 0 ? "" : note.slice(dot + 1).trim();
  const said =
    agent.status === "signin"
      ? translate("{name} is not signed in.", { name })
      : agent.status === "adapter"
        ? translate("{name} needs one more part to work with the editor.", { name })
        : translate("{name} is not on this computer.", { name });
  return agent.status !== "missing" && howTo ? `${said} ${howTo}` : said;
}

function NotReadyNotice({ agent }: { agent: Harness }): ReactElement {
  const [checking, setChecking] = useState(false);
  const check = async () => {
    setChecking(true);
    try {
      await readAgents();
    } catch (error) {
      notifyFailure(error, translate("The agent list could not be read"));
    } finally {
      setChecking(false);
    }
  };
  return (
    <AgentNoticeBox
      icon="circle-alert"
      buttons={
        <>
          {!agent.custom && <Button size="sm" onClick={() => openSheet("agents")}>{translate("Open Settings")}</Button>}
          <Button size="sm" variant="quiet" disabled={checking} onClick={() => void check()}>{translate("Check again")}</Button>
        </>
      }
    >
      <p>{notReadyText(agent)}</p>
    </AgentNoticeBox>
  );
}

export function AgentNotReady({ agent }: { agent?: Harness }): ReactElement | null {
  if (!agent || agent.status === "ready") return null;
  if (agent.id === houseAgent) return agent.status === "signin" ? <SignInNotice /> : <GettingReadyNotice />;
  return <NotReadyNotice agent={agent} />;
}
