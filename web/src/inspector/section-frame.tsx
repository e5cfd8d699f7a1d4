// The frame every inspector section shares: a heading with its buttons, and
// the releases inside it that end a gesture.
import type { KeyboardEvent, ReactElement, ReactNode } from "react";
import { isSliderEvent, useKeyCommit } from "./working-values";
import css from "./inspector.module.css";

interface SectionProps {
  title: string;
  aside?: ReactNode;
  commit?: () => void;
  children?: ReactNode;
}

// A pointer release commits at once; a key on a slider once the keys pause.
export function useReleaseCommit(commit: (() => void) | undefined) {
  const later = useKeyCommit();
  if (!commit) return {};
  return {
    onPointerUp: () => commit(),
    onKeyUp: (e: KeyboardEvent) => {
      if (isSliderEvent(e)) later(commit);
    },
  };
}

export function Section({ title, aside, commit, children }: SectionProps): ReactElement {
  const releases = useReleaseCommit(commit);
  return (
    <section className={css.sec} aria-label={title} {...releases}>
      <div className={css.secHead}>
        <h3 className={css.h}>{title}</h3>
        {aside}
      </div>
      {children}
    </section>
  );
}
