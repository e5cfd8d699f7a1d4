// The question before a restart into an update pauses the work still running.
import type { ReactElement } from "react";
import { readSummaries } from "../app/project-rows";
import { useApp } from "../state/store";
import { translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { Sheet, SheetNote } from "../kit/sheet";
import { WorkList } from "./work-list";

interface RestartQuestionProps {
  version: string;
  open: boolean;
  onAnswer: (answer: "now" | "idle" | undefined) => void;
}

export function RestartQuestion({ version, open, onAnswer }: RestartQuestionProps): ReactElement {
  const projects = useApp((s) => s.open);
  const footer = (
    <>
      <Button onClick={() => onAnswer("now")}>{translate("Restart now")}</Button>
      <Button variant="primary" onClick={() => onAnswer("idle")}>{translate("Restart when they finish")}</Button>
    </>
  );
  return (
    <Sheet open={open} close={() => onAnswer(undefined)} title={translate("Restart to update to {version}", { version })} footer={footer}>
      <WorkList open={readSummaries(projects)} />
      <SheetNote text={translate("These are still working. Restart now pauses them; they carry on right after.")} />
    </Sheet>
  );
}
