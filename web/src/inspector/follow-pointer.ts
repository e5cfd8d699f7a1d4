// Following the pointer from a press to its release with window listeners.
// The answer stops following early, for a control that goes away mid-drag.
export function followPointer(move: (e: PointerEvent) => void, release: () => void): () => void {
  const stop = () => {
    window.removeEventListener("pointermove", move);
    window.removeEventListener("pointerup", up);
  };
  const up = () => {
    stop();
    release();
  };
  window.addEventListener("pointermove", move);
  window.addEventListener("pointerup", up);
  return stop;
}
