// The timeline viewer's frame as its panel lays it out, without its
// controls: the early picture is drawn in its stage before the panel's code
// runs, at the place the panel's own stage takes.
import css from "./viewer-panel.module.css";

export interface ViewerFrame {
  frame: HTMLElement;
  stage: HTMLElement;
}

export function viewerFrame(): ViewerFrame {
  const part = (name: string) => {
    const el = document.createElement("div");
    el.className = name;
    return el;
  };
  const frame = part(css.viewer);
  const stage = part(css.stage);
  frame.append(part(css.head), stage, part(css.scrub), part(css.foot));
  return { frame, stage };
}

// The canvas's class in the stage.
export const canvasClass = css.canvas;
