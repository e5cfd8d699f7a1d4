// Mounting the page: the script hooks, then the React tree in #root, then
// the first load of the app state.
import { MotionConfig } from "motion/react";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { TipHost } from "../kit/controls";
import { NoticeStack } from "../kit/notice-stack";
import { setGlobalRetry } from "../kit/notices";
import { players, viewNow } from "../view/view";
import { followPageLife } from "../loading/events";
import { loadApp, restartAndLoad } from "../loading/load";
import { AppRoot } from "./root";
import { leftProject } from "../state/requests";
import { readNow } from "../state/store";
import { onTimelineArriving, openTimeline } from "../loading/timelines";
import { askFirstFrame } from "../player/first-frame";
import { afterFirstPicture } from "../view/dock";
import { loadScriptFonts } from "../styles/script-fonts";
import { projectId } from "../state/address";
import { holdReadsWith } from "../loading/held-reads";

export function mount(): void {
  (window as unknown as { __tulvo: unknown }).__tulvo = { players, getState: readNow, openTimeline };
  const element = document.getElementById("root");
  if (element) {
    createRoot(element).render(
      <StrictMode>
        <MotionConfig reducedMotion="user">
          <TipHost>
            <AppRoot />
            <NoticeStack />
          </TipHost>
        </MotionConfig>
      </StrictMode>,
    );
  }
  // Work started for a project the page has left ends with nothing to say.
  window.addEventListener("unhandledrejection", (event) => {
    if (leftProject(event.reason)) event.preventDefault();
  });
  followPageLife();
  // The first picture's media is asked for, and given a moment to load,
  // before the editor is built around the timeline: the build holds the
  // media's own steps back.
  onTimelineArriving((tl) => (players.record ? undefined : askFirstFrame(tl, readNow().sources)));
  // Only a project's Pro Edit page waits for a picture, as the root's cards do.
  let pictured = false;
  holdReadsWith((run) => {
    if (pictured || projectId() === undefined || viewNow().page !== "edit" || readNow().app?.mode === "lite") run();
    else
      afterFirstPicture(() => {
        pictured = true;
        run();
      });
  });
  void loadApp();
  setGlobalRetry(() => void restartAndLoad());
  // The other scripts' face lists are hundreds of rules to parse and match:
  // a project's page takes them after its first picture.
  if (projectId() === undefined) void loadScriptFonts();
  else afterFirstPicture(() => void loadScriptFonts());
}
