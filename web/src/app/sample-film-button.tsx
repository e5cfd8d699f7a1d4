// The button that makes the sample film and opens it in this window; the
// backend fills its media in the background.
import { useState, type ReactElement } from "react";
import { translate } from "../i18n/language";
import { Button } from "../kit/controls";
import { notifyFailure } from "../kit/notices";
import { createProject, type NewProjectBody } from "../sheets/new-project";
import { liteFrames } from "../sheets/frames";
import { readNow } from "../state/store";

// Lite's sample takes the first Lite shape (vertical) and its footage's rate.
export function sampleFilmBody(lite: boolean, home: string): NewProjectBody {
  const frame = lite ? { w: liteFrames[0].width, h: liteFrames[0].height } : { w: 1920, h: 1080 };
  return { name: translate("Sample film"), location: home, w: frame.w, h: frame.h, fps: 25, fps_from_footage: lite };
}

interface SampleFilmButtonProps {
  size?: "sm" | "lg";
  className?: string;
  onStart?: () => void;
}

export function SampleFilmButton({ size, className, onStart }: SampleFilmButtonProps): ReactElement {
  const [busy, setBusy] = useState(false);
  const start = async () => {
    setBusy(true);
    onStart?.();
    const app = readNow().app;
    const home = typeof app?.home === "string" ? app.home : "";
    try {
      await createProject(sampleFilmBody(app?.mode === "lite", home), "projects/sample");
    } catch (error) {
      notifyFailure(error, translate("The sample project could not be made"));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Button variant="quiet" size={size} className={className} disabled={busy} onClick={() => void start()}>
      {busy ? translate("Creating…") : translate("Try with sample footage")}
    </Button>
  );
}
