// Every usage event the backend may send, with the keys each carries, in
// plain words.
import { useEffect, useState, type ReactElement } from "react";
import { translate } from "../i18n/language";
import { notifyFailure } from "../kit/notices";
import { Sheet, SheetNote } from "../kit/sheet";
import { eventText, keysText } from "./event-words";
import { readTelemetryEvents } from "./privacy-store";
import css from "./privacy.module.css";

export function WhatsSentSheet({ close }: { close: () => void }): ReactElement {
  const [events, setEvents] = useState<Array<{ name: string; keys: string[] }>>([]);
  useEffect(() => {
    let live = true;
    readTelemetryEvents()
      .then((list) => live && setEvents(list))
      .catch((error) => notifyFailure(error, translate("That did not work")));
    return () => {
      live = false;
    };
  }, []);
  return (
    <Sheet open close={close} title={translate("What’s sent")} wide>
      <SheetNote
        text={translate("Only these, and only once switched on. Each also carries the app’s version, the system and a random id for this install, and never a file or folder name, a path, footage, a prompt, the chat or what is on a timeline. With Share how you use it on, this window is also recorded as it looks, for PostHog.")}
      />
      <SheetNote text={translate("The five first-hour milestones go once each, only after a yes to them, and never with your account.")} />
      <dl className={css.events}>
        {events.map((e) => (
          <div key={e.name} className={css.event}>
            <dt>
              <span>{eventText(e.name)}</span>
              <code className={css.code}>{e.name}</code>
            </dt>
            <dd>{keysText(e.keys)}</dd>
          </div>
        ))}
      </dl>
    </Sheet>
  );
}
