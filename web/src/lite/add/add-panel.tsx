// replaced by its own share
import type { ReactElement } from "react";

export function LiteAddPanel(): ReactElement {
  return <section aria-label="Add tabs" />;
}
