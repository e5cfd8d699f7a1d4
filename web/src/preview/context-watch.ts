// A lost WebGL context leaves a compositor that draws nothing: the owner is
// told it is gone while lost, and handed a new one to draw with once restored.
import { PreviewCompositor } from "./compositor";

// Calls `changed` with undefined on a loss and with a new compositor on a
// restore. The returned function stops watching; stop before `destroy`, whose
// own loss is not one to recover from.
export function watchContext(
  canvas: HTMLCanvasElement,
  changed: (compositor: PreviewCompositor | undefined) => void,
  make: (canvas: HTMLCanvasElement) => PreviewCompositor = (c) => new PreviewCompositor(c),
): () => void {
  const lost = (event: Event) => {
    event.preventDefault(); // without this the browser never restores it
    changed(undefined);
  };
  const restored = () => {
    try {
      changed(make(canvas));
    } catch {
      changed(undefined);
    }
  };
  canvas.addEventListener("webglcontextlost", lost);
  canvas.addEventListener("webglcontextrestored", restored);
  return () => {
    canvas.removeEventListener("webglcontextlost", lost);
    canvas.removeEventListener("webglcontextrestored", restored);
  };
}
