// The one place the page shows the sheet the sheet store names.
import { Suspense, type ReactElement } from "react";
import { useApp } from "../state/store";
import { later } from "../lib/later";
import { openSheet, useOpenSheet } from "./sheet-store";

// Each sheet's code is loaded when it is first opened.
const parts = () => import("../app/later-parts");
const AddAgentDialog = later(() => parts().then((m) => m.AddAgentDialog));
const MulticamSheet = later(() => parts().then((m) => m.MulticamSheet));
const NewProjectSheet = later(() => parts().then((m) => m.NewProjectSheet));
const NewTimelineSheet = later(() => parts().then((m) => m.NewTimelineSheet));
const ProjectSettingsSheet = later(() => parts().then((m) => m.ProjectSettingsSheet));
const SettingsSheet = later(() => parts().then((m) => m.SettingsSheet));
const TimelineSettingsSheet = later(() => parts().then((m) => m.TimelineSettingsSheet));

export function SheetHost(): ReactElement | null {
  return (
    <Suspense fallback={null}>
      <OpenSheet />
    </Suspense>
  );
}

function OpenSheet(): ReactElement | null {
  const name = useOpenSheet();
  const hasProject = useApp((s) => s.project !== undefined);
  const hasTimeline = useApp((s) => s.tl !== undefined);
  if (name === "app" || name === "agents") return <SettingsSheet at={name} onClose={() => openSheet(undefined)} />;
  if (name === "add-agent") return <AddAgentDialog open close={() => openSheet(undefined)} />;
  if (name === "new-project") return <NewProjectSheet />;
  if ((name === "project" || name === "project-agent") && hasProject) return <ProjectSettingsSheet atAgent={name === "project-agent"} />;
  if (name === "new-timeline" && hasProject) return <NewTimelineSheet />;
  if (name === "timeline" && hasTimeline) return <TimelineSettingsSheet />;
  if (name === "multicam" && hasProject) return <MulticamSheet />;
  return null;
}
