// The top bars' updates button: a dot while an update is ready, and a pop-up
// that says where the update stands and restarts into it.
import { Popover } from "@base-ui/react/popover";
import { useEffect, useRef, type ReactElement } from "react";
import { siteAddress } from "../account/account-store";
import { translate } from "../i18n/language";
import { Button, Icon, StatusMark, withTip } from "../kit/controls";
import { classList } from "../kit/small";
import { inShell } from "../lib/shell";
import { answerRestart, cancelRestart, checkUpdate, closeUpdates, openUpdates, restartNow, updatePanel, watchUpdates } from "./update-panel";
import { noteLines, updateContent, type UpdateContent } from "./update-content";
import { RestartQuestion } from "./restart-question";
import css from "./updates-button.module.css";

function Notes({ notes }: { notes?: string }): ReactElement | null {
  const lines = noteLines(notes);
  if (lines.length === 0) return null;
  const title = translate("What’s new");
  return (
    <section className={css.notes} aria-label={title}>
      <h3 className={css.notesHead}>{title}</h3>
      <ul className={css.list}>
        {lines.map((line, i) => (
          <li key={i}>{line}</li>
        ))}
      </ul>
    </section>
  );
}

function Head({ content }: { content: UpdateContent }): ReactElement {
  return (
    <div className={css.head}>
      {content.mark === "check" ? (
        <span className={css.check}>
          <Icon name="check" />
        </span>
      ) : (
        content.mark !== "none" && <StatusMark status={content.mark} />
      )}
      <div className={css.words}>
        <p className={css.title}>{content.title}</p>
        {content.line && <p className={css.line}>{content.line}</p>}
      </div>
    </div>
  );
}

function Below({ content, notes }: { content: UpdateContent; notes?: string }): ReactElement | null {
  switch (content.below) {
    case "cancel":
      return <Button onClick={cancelRestart}>{translate("Cancel")}</Button>;
    case "restart":
      return (
        <>
          <Notes notes={notes} />
          <Button variant="primary" onClick={restartNow}>{translate("Restart now")}</Button>
        </>
      );
    case "progress":
      return (
        <>
          <div className={css.bar} role="progressbar" aria-valuenow={content.percent} aria-valuemin={0} aria-valuemax={100} aria-label={content.title}>
            <span style={{ width: `${content.percent}%` }} />
          </div>
          <Notes notes={notes} />
        </>
      );
    case "check-again":
      return <Button onClick={() => void checkUpdate()}>{translate("Check again")}</Button>;
    case "try-again":
      return <Button onClick={() => void checkUpdate()}>{translate("Try again")}</Button>;
    default:
      return null;
  }
}

export function UpdatesButton({ className }: { className?: string }): ReactElement | null {
  const { update, open, asked, restart } = updatePanel.use();
  const trigger = useRef<HTMLButtonElement>(null);
  useEffect(watchUpdates, []);
  const question = <RestartQuestion version={update?.version ?? ""} open={restart === "asking"} onAnswer={answerRestart} />;
  if (!inShell() && (!update || update.state === "off")) return question;

  const ready = update?.state === "ready";
  const content = updateContent(update, asked, restart, siteAddress());
  const label = translate("Updates");
  const tip = ready ? translate("tulvolabs {v} is ready", { v: update.version ?? "" }) : label;
  return (
    <>
      <Popover.Root open={open} onOpenChange={(next) => (next ? openUpdates() : closeUpdates())}>
        {withTip(
          <Popover.Trigger ref={trigger} className={classList(className ?? css.button, css.anchor)} aria-label={label}>
            <Icon name="download" />
            {ready && restart !== "when_idle" && <span className={css.dot} data-testid="update-dot" />}
          </Popover.Trigger>,
          { tip },
        )}
        <Popover.Portal>
          <Popover.Positioner className={css.place} side="bottom" align="end" sideOffset={4} collisionPadding={4} anchor={trigger}>
            <Popover.Popup className={css.pop} aria-label={label}>
              <Head content={content} />
              <Below content={content} notes={update?.notes} />
            </Popover.Popup>
          </Popover.Positioner>
        </Popover.Portal>
      </Popover.Root>
      {question}
    </>
  );
}
