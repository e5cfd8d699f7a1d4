// The account's round mark: the person's picture, else their initial.
import { useState, type ReactElement } from "react";
import type { User } from "./account-store";
import { initialOf } from "./account-words";
import css from "./account.module.css";

export function Avatar({ user }: { user?: User }): ReactElement {
  // Once the picture fails it stays the initial for this mark's life.
  const [broken, setBroken] = useState(false);
  const picture = !broken && user?.picture;
  return (
    <span className={css.avatar} aria-hidden>
      {picture ? (
        <img src={picture} alt="" referrerPolicy="no-referrer" draggable={false} onError={() => setBroken(true)} />
      ) : (
        initialOf(user)
      )}
    </span>
  );
}
