// The runtime parts still coming in, at the foot of the window once the
// onboarding, which shows them itself, is over.
import type { ReactElement } from "react";
import { ReadyStrip } from "./ready-strip";
import css from "./downloads-footer.module.css";

export function DownloadsFooter(): ReactElement {
  return (
    <footer className={css.foot}>
      <ReadyStrip />
    </footer>
  );
}
