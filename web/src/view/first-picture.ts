// Whether the page's first picture is drawn: the early viewer and the
// viewer tell it, and work the picture need not wait for waits on it. Free
// of the dock's code, which the early viewer loads later.
import { valueSignal } from "../lib/value-signal";

// Whether a viewer has drawn a picture in this page's life, or found it
// can't draw any.
type FirstPicture = "drawn" | "none";
export const firstPicture = valueSignal<FirstPicture | undefined>(undefined);
// A first picture that takes longer holds the other panels back no more.
export const firstWait = 1000;

export function tellFirstPicture(how: FirstPicture): void {
  if (firstPicture.get() !== "drawn") firstPicture.set(how);
}

// Runs once the frame with the page's first picture is painted, or no
// picture can be drawn, or after `wait`: for work the picture need not wait
// for. The answer cancels it.
export function afterFirstPicture(run: () => void, wait = firstWait): () => void {
  let frame = 0;
  let unwatch: (() => void) | undefined;
  let done = false;
  const cancel = () => {
    done = true;
    clearTimeout(timer);
    cancelAnimationFrame(frame);
    unwatch?.();
  };
  const go = () => {
    if (done) return;
    cancel();
    run();
  };
  const timer = setTimeout(go, wait);
  unwatch = firstPicture.on((how) => {
    if (how === "none") go();
    else if (how === "drawn" && !frame) frame = requestAnimationFrame(() => setTimeout(go));
  });
  if (done) unwatch();
  return cancel;
}
