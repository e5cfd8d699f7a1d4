// Asked when the backend will not open a project that another editor holds.
import { useEffect, useState, type ReactElement } from "react";
import { onProjectHeld, openProjectHere, type HeldProject } from "../app/home";
import { translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { sentence } from "../kit/failure";
import { notifyFailure } from "../kit/notices";
import { Sheet, SheetNote } from "../kit/sheet";

export function HeldProjectSheet(): ReactElement | null {
  const [held, setHeld] = useState<HeldProject | undefined>();
  useEffect(() => onProjectHeld(setHeld), []);
  if (!held) return null;

  const leave = () => setHeld(undefined);
  const openAnyway = () => {
    setHeld(undefined);
    openProjectHere(held.path, true).catch((error) => notifyFailure(error, translate("It could not be opened")));
  };
  const footer = (
    <>
      <Button variant="quiet" onClick={openAnyway}>{translate("Open anyway")}</Button>
      <Button variant="primary" onClick={leave}>{translate("Leave it")}</Button>
    </>
  );
  return (
    <Sheet open close={leave} title={translate("This project is open elsewhere")} footer={footer}>
      <SheetNote text={`${sentence(held.message)} ${translate("Two editors writing to one project overwrite each other’s work.")}`} />
    </Sheet>
  );
}
