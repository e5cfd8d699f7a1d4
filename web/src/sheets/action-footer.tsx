// The footer of a sheet that does one thing: "Cancel", and its action, which
// runs one at a time and closes the sheet once it reports that it landed.
import { useState, type ReactElement } from "react";
import { translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { notifyFailure } from "../kit/notices";
import { openSheet } from "./sheet-store";

export const closeSheet = () => openSheet(undefined);

// Runs a sheet's request; a failure is told and keeps the sheet open.
export async function attempt(request: () => Promise<unknown>): Promise<boolean> {
  try {
    await request();
    return true;
  } catch (error) {
    notifyFailure(error, translate("That did not work"));
    return false;
  }
}

export function ActionFooter({ label, run }: { label: string; run: () => Promise<boolean> }): ReactElement {
  const [busy, setBusy] = useState(false);
  const act = async () => {
    setBusy(true);
    const landed = await run().finally(() => setBusy(false));
    if (landed) closeSheet();
  };
  return (
    <>
      <Button variant="quiet" onClick={closeSheet}>{translate("Cancel")}</Button>
      <Button variant="primary" disabled={busy} onClick={() => void act()}>{label}</Button>
    </>
  );
}
