// replaced by its own share
import type { ReactElement } from "react";

export function LitePicturePanel(_props: { live: boolean; chat: boolean }): ReactElement {
  return <section aria-label="Picture stage" />;
}
