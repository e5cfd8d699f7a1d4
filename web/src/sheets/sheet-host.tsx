// The one place the page shows the sheet the sheet store names.
import type { ReactElement } from "react";
import { NewProjectSheet } from "./new-project-sheet";
import { useOpenSheet } from "./sheet-store";

export function SheetHost(): ReactElement | null {
  const name = useOpenSheet();
  if (name === "new-project") return <NewProjectSheet />;
  return null;
}
