// The parts of the page that are not on the way to a project's first
// picture: the top bar, the panels beside the viewers, the other pages, the
// sheets and cards. They load together, the first time one of them is
// drawn.
export { InspectorPane } from "../inspector/clip-inspector";
export { KeyframesPanel } from "../inspector/keyframes-panel";
export { ScopesPanel } from "../inspector/scopes-panel";
export { TimelinePanel } from "../timeline/timeline-panel";
export { ChatPanel } from "../chat/chat-panel";
export { MediaPool } from "../media/media-pool";
export { BinsPanel, ClipsPanel } from "../media/media-panels";
export { ClipInfoPanel } from "../media/clip-info";
export { AnglesView } from "../sheets/angles-view";
export { HistoryList } from "./history-list";
export { TopBar } from "./top-bar";
export { ProjectsHome } from "./projects-home";
export { DeliverPage } from "../deliver/deliver-dock";
export { Onboarding } from "../onboarding/onboarding";
export { AddAgentDialog } from "../agents/add-agent-dialog";
export { MulticamSheet } from "../sheets/multicam-sheet";
export { NewProjectSheet } from "../sheets/new-project-sheet";
export { NewTimelineSheet } from "../sheets/new-timeline-sheet";
export { ProjectSettingsSheet } from "../sheets/project-settings-sheet";
export { SettingsSheet } from "../sheets/settings-sheet";
export { TimelineSettingsSheet } from "../sheets/timeline-settings-sheet";
export { ClaudeSetupCard } from "../agents/claude-card";
export { DiscardConfirmation } from "../proposal/discard-dialog";
export { SignOutSheet } from "../account/account-menu";
export { ReportSheet } from "../privacy/report-sheet";
