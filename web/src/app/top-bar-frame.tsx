// The bar's place, empty, while its controls wait for the page's first
// picture: apart from the bar, whose code comes after it.
import type { ReactElement } from "react";
import css from "./top-bar.module.css";

export function TopBarFrame(): ReactElement {
  return <header className={css.bar} aria-hidden />;
}
