// The question the shell asks through the page when the app quits while
// work still runs: finish it in the background, stop it, or stay.
import { useCallback, useEffect, useRef, useState, type ReactElement } from "react";
import { readSummaries } from "../app/project-rows";
import { useApp } from "../state/store";
import { plural, translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { Sheet, SheetNote } from "../kit/sheet";
import { quitAnswer } from "../lib/shell";
import { WorkList, workCount } from "./work-list";
import { onMac } from "../kit/keys";

type QuitChoice = "keep" | "stop" | "cancel";

// The shell says whether a tray will show the work once the windows close.
interface QuitHook {
  __tulvoQuit?: (ask?: { tray?: boolean }) => void;
}

export function QuitGuard(): ReactElement {
  const [open, setOpen] = useState(false);
  const [tray, setTray] = useState(true);
  const asking = useRef(false);
  const summaries = readSummaries(useApp((s) => s.open));

  useEffect(() => {
    const hook = window as unknown as QuitHook;
    const ask = (asked?: { tray?: boolean }) => {
      asking.current = true;
      setTray(asked?.tray !== false);
      setOpen(true);
    };
    hook.__tulvoQuit = ask;
    return () => {
      if (hook.__tulvoQuit === ask) delete hook.__tulvoQuit;
    };
  }, []);

  // Each question gets one answer, however the sheet is closed.
  const answer = useCallback((choice: QuitChoice) => {
    if (!asking.current) return;
    asking.current = false;
    setOpen(false);
    quitAnswer(choice);
  }, []);

  const count = workCount(summaries);
  // The work ended while the question stood: nothing is left to keep or
  // stop, so the quit goes on. A window whose list is still empty has seen
  // no work yet, and waits for it.
  const sawWork = useRef(false);
  useEffect(() => {
    if (!open) {
      sawWork.current = false;
      return;
    }
    if (count > 0) sawWork.current = true;
    else if (sawWork.current) answer("stop");
  }, [open, count, answer]);
  const footer = (
    <>
      <Button variant="quiet" onClick={() => answer("cancel")}>{translate("Cancel")}</Button>
      <Button onClick={() => answer("stop")}>{translate("Stop them and quit")}</Button>
      <Button variant="primary" onClick={() => answer("keep")}>{translate("Finish in the background")}</Button>
    </>
  );
  const note = onMac()
    ? translate("The windows close, and the menu bar shows how they’re doing.")
    : tray
      ? translate("The windows close, and the tray shows how they’re doing.")
      : translate("The windows stay open, minimized, until the work is done.");
  return (
    <Sheet open={open} close={() => answer("cancel")} title={plural(count, "1 thing is still working", "{n} things are still working")} footer={footer}>
      <WorkList open={summaries} />
      <SheetNote text={note} />
    </Sheet>
  );
}
