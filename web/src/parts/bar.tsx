// The thin bar under the set-up figures; the filled share is given in percent.
import type { HTMLAttributes, ReactElement } from "react";
import { classList } from "../kit/small";
import css from "./bar.module.css";

export function Bar({ filled, className, ...rest }: { filled: number } & HTMLAttributes<HTMLDivElement>): ReactElement {
  return (
    <div {...rest} className={classList(css.bar, className)}>
      <span style={{ width: `${Math.min(100, Math.max(0, filled))}%` }} />
    </div>
  );
}
