// The zoom the keys drive: it does nothing until the timeline on screen
// puts its own fit and zoom-by in place.
export interface TimelineZoom {
  fit(): void;
  by(factor: number): void;
}

const idle: TimelineZoom = { fit: () => undefined, by: () => undefined };

export const timelineZoom: TimelineZoom = { ...idle };

// The timeline calls this when it mounts; the returned function puts the
// idle handle back, unless another timeline has taken over meanwhile.
export function installTimelineZoom(own: TimelineZoom): () => void {
  timelineZoom.fit = own.fit;
  timelineZoom.by = own.by;
  return () => {
    if (timelineZoom.fit === own.fit) Object.assign(timelineZoom, idle);
  };
}
