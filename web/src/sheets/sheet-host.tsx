// The one place the page shows the sheet the sheet store names.
import { Suspense, type ReactElement } from "react";
import { useApp } from "../state/store";
import { part } from "../app/later-part";
import { openSheet, useOpenSheet } from "./sheet-store";

// Each sheet's code is loaded when it is first opened.
const AddAgentDialog = part("AddAgentDialog");
const MulticamSheet = part("MulticamSheet");
const NewProjectSheet = part("NewProjectSheet");
const NewTimelineSheet = part("NewTimelineSheet");
const ProjectSettingsSheet = part("ProjectSettingsSheet");
const SettingsSheet = part("SettingsSheet");
const TimelineSettingsSheet = part("TimelineSettingsSheet");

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
