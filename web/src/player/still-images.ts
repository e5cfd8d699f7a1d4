// Still pictures, one image element per address for the page's life.
interface Still {
  img: HTMLImageElement;
  state: "loading" | "ready" | "broken";
  waiting: Set<() => void>;
}

const stills = new Map<string, Still>();

// The image once loaded; "loading" while it comes (onLoad is called when it
// has); "broken" when it never will, so a frame leaves it out.
export function stillImage(url: string, onLoad: () => void): HTMLImageElement | "loading" | "broken" {
  let still = stills.get(url);
  if (!still) {
    const img = new Image();
    img.decoding = "async";
    const made: Still = { img, state: "loading", waiting: new Set() };
    const settle = (state: Still["state"]) => {
      made.state = state;
      for (const wake of made.waiting) wake();
      made.waiting.clear();
    };
    img.onload = () => settle(img.naturalWidth > 0 ? "ready" : "broken");
    img.onerror = () => settle("broken");
    img.src = url;
    still = made;
    stills.set(url, still);
  }
  if (still.state === "ready") return still.img;
  if (still.state === "loading") still.waiting.add(onLoad);
  return still.state;
}
