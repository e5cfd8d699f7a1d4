// replaced by its own share
import type { ReactElement } from "react";

export function LiteTimeline(): ReactElement {
  return <section aria-label="Lite timeline" />;
}
