// replaced by its own share
import type { ReactElement } from "react";

export function LiteExportSheet({ open }: { open: boolean; onClose: () => void }): ReactElement | null {
  return open ? <section aria-label="Export" /> : null;
}
