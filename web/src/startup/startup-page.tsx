// The page the shell shows from its own copy while the backend starts: what
// the supervisor says, and a way out when it is slow or has failed.
import { useEffect, useState, type ReactElement } from "react";
import { translate } from "../i18n/language";
import { Button, StatusMark } from "../kit/controls";
import { openLogs, serviceRestart, serviceState, shellDragAttribute, type ServiceState } from "../lib/shell";
import css from "./startup.module.css";

export const pollEveryMs = 500;

interface Shown {
  heading: string;
  line?: string;
  failed: boolean;
}

function shownFor({ state, projects }: ServiceState): Shown {
  if (state === "failed") {
    return {
      heading: translate("tulvolabs couldn’t start"),
      line: translate("Try again. If it keeps happening, the log folder says why."),
      failed: true,
    };
  }
  if (state === "slow") {
    return {
      heading: translate("This is taking longer than usual"),
      line: translate("A big project or a slow drive can take a while. The log folder says what it’s doing."),
      failed: false,
    };
  }
  const heading = projects > 0 ? translate("Opening your last projects…") : translate("Opening tulvolabs…");
  return { heading, failed: false };
}

// Polls until the shell replaces the page; an empty answer keeps the last state.
function useServiceState(): [ServiceState, (next: ServiceState) => void] {
  const [state, setState] = useState<ServiceState>({ state: "starting", projects: 0 });
  useEffect(() => {
    let gone = false;
    const ask = () => {
      void serviceState().then((answer) => {
        if (!gone && answer) setState(answer);
      });
    };
    ask();
    const timer = setInterval(ask, pollEveryMs);
    return () => {
      gone = true;
      clearInterval(timer);
    };
  }, []);
  return [state, setState];
}

export function StartupPage(): ReactElement {
  const [state, setState] = useServiceState();
  const shown = shownFor(state);
  const stuck = state.state === "failed" || state.state === "slow";
  const tryAgain = () => {
    setState({ state: "starting", projects: state.projects });
    void serviceRestart();
  };
  return (
    <div className={css.page}>
      <header className={css.bar} {...{ [shellDragAttribute]: "deep" }}>
        <span className="wordmark">
          <b>tulvo</b>labs
        </span>
      </header>
      <div className={css.stage} role="status">
        <h1 className={`${css.heading} heading`}>
          <StatusMark status={shown.failed ? "failed" : "working"} />
          {shown.heading}
        </h1>
        {shown.line && <p className={`${css.line} title`}>{shown.line}</p>}
        {stuck && (
          <div className={css.actions}>
            {shown.failed && (
              <Button variant="primary" onClick={tryAgain}>
                {translate("Try again")}
              </Button>
            )}
            <Button onClick={openLogs}>{translate("Open log folder")}</Button>
          </div>
        )}
      </div>
    </div>
  );
}
