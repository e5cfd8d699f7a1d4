// The one place the page shows the sheet the sheet store names.
import type { ReactElement } from "react";
import { useApp } from "../state/store";
import { AddAgentDialog } from "../agents/add-agent-dialog";
import { MulticamSheet } from "./multicam-sheet";
import { NewProjectSheet } from "./new-project-sheet";
import { NewTimelineSheet } from "./new-timeline-sheet";
import { ProjectSettingsSheet } from "./project-settings-sheet";
import { SettingsSheet } from "./settings-sheet";
import { openSheet, useOpenSheet } from "./sheet-store";
import { TimelineSettingsSheet } from "./timeline-settings-sheet";

export function SheetHost(): ReactElement | null {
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
