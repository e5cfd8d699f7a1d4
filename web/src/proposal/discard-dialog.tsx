// The question before a proposal goes with the artist's own edits on it.
import type { ReactElement } from "react";
import { discardWithNotice, setDiscardAsk, useDiscardAsk } from "../app/proposal-actions";
import { plural, translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { Sheet, SheetNote } from "../kit/sheet";

export function DiscardConfirmation(): ReactElement {
  const { id, n } = useDiscardAsk();
  const close = () => setDiscardAsk({ n: 0 });
  const discard = () => {
    close();
    if (id) void discardWithNotice(id);
  };
  const title = plural(n, "Discard the proposal and your edit on it?", "Discard the proposal and your {n} edits on it?", { n });
  return (
    <Sheet
      open={id !== undefined}
      close={close}
      title={title}
      footer={
        <>
          <Button variant="quiet" onClick={close}>{translate("Cancel")}</Button>
          <Button variant="primary" onClick={discard}>{translate("Discard")}</Button>
        </>
      }
    >
      <SheetNote text={translate("Your edits on the timeline itself stay.")} />
    </Sheet>
  );
}
