// A long list drawn a page of rows at a time: more rows are added as its end
// nears the view of the pane it scrolls in. A timeline with a thousand
// findings then keeps a thousand buttons out of the page until they are
// scrolled to, and out of every garbage collection the page runs meanwhile.
import { useEffect, useRef, useState, type ReactElement } from "react";

export interface GrowingListProps<T> {
  items: readonly T[];
  row: (item: T, i: number) => ReactElement;
  className?: string;
  // Rows added at a time, and shown at first.
  page?: number;
}

// The nearest box that scrolls its content up and down, or none for the viewport.
function scroller(el: Element): Element | null {
  for (let at = el.parentElement; at; at = at.parentElement) {
    const { overflowY } = getComputedStyle(at);
    if (overflowY === "auto" || overflowY === "scroll") return at;
  }
  return null;
}

export function GrowingList<T>({ items, row, className, page = 100 }: GrowingListProps<T>): ReactElement {
  // Never fewer than were shown: a list that changes under the reader keeps
  // the rows already scrolled to.
  const [count, setCount] = useState(page);
  const end = useRef<HTMLLIElement>(null);
  const more = items.length > count;
  useEffect(() => {
    const el = end.current;
    if (!more || !el) return undefined;
    // Observed anew after each page, so a pane that still shows the end adds the next.
    const observer = new IntersectionObserver(
      (seen) => {
        if (seen.some((e) => e.isIntersecting)) setCount((n) => n + page);
      },
      { root: scroller(el), rootMargin: "200px 0px" },
    );
    observer.observe(el);
    return () => observer.disconnect();
  }, [more, count, page]);
  return (
    <ul className={className}>
      {items.slice(0, count).map(row)}
      {more && <li ref={end} aria-hidden style={{ height: 1 }} />}
    </ul>
  );
}
