// Files dragged from the system onto the window: imported when no inner drop
// target (the timeline, the media pool) took them first.
import { useEffect, useState, type ReactElement } from "react";
import { translate } from "../i18n/language";
import { importDroppedFiles } from "../media/import-files";
import { projectId } from "../state/address";

const holdsFiles = (event: DragEvent) => Array.from(event.dataTransfer?.types ?? []).includes("Files");

// Whether the overlay shows: files are dragged over the window and the last
// dragover was not taken by an inner target.
export function useDroppedFiles(): boolean {
  const [dragging, setDragging] = useState(false);
  const [inside, setInside] = useState(false);
  useEffect(() => {
    let depth = 0;
    const onEnter = (event: DragEvent) => {
      if (!holdsFiles(event) || projectId() === undefined) return;
      depth++;
      setDragging(true);
    };
    const onLeave = (event: DragEvent) => {
      if (!holdsFiles(event)) return;
      depth = Math.max(0, depth - 1);
      if (depth === 0) setDragging(false);
    };
    const onOver = (event: DragEvent) => {
      if (!holdsFiles(event)) return;
      setInside(event.defaultPrevented);
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = "copy";
    };
    const onDrop = (event: DragEvent) => {
      if (!holdsFiles(event)) return;
      const takenInside = event.defaultPrevented;
      event.preventDefault();
      depth = 0;
      setDragging(false);
      if (projectId() !== undefined && !takenInside) void importDroppedFiles(Array.from(event.dataTransfer?.files ?? []));
    };
    window.addEventListener("dragenter", onEnter);
    window.addEventListener("dragleave", onLeave);
    window.addEventListener("dragover", onOver);
    window.addEventListener("drop", onDrop);
    return () => {
      window.removeEventListener("dragenter", onEnter);
      window.removeEventListener("dragleave", onLeave);
      window.removeEventListener("dragover", onOver);
      window.removeEventListener("drop", onDrop);
    };
  }, []);
  return dragging && !inside;
}

export function DropOverlay(): ReactElement {
  return (
    <div className="drop-overlay" aria-hidden>
      <span className="title">{translate("Drop to import")}</span>
    </div>
  );
}
