// Tells the "bench" message handler when the page painted, in milliseconds
// since the epoch: two animation frames after its load.
addEventListener("load", () =>
  requestAnimationFrame(() =>
    requestAnimationFrame(() =>
      window.webkit.messageHandlers.bench.postMessage(String(Math.round(performance.timeOrigin + performance.now()))),
    ),
  ),
);
