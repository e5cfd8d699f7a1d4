// The shortcut tables the Keyboard shortcuts sheet shows: the Pro keys the
// window's dispatch handles, and the Lite page's own.
import { translate } from "../i18n/language";

// `keys` holds one or more key captions separated by two spaces.
export interface ShortcutRow {
  keys: string;
  what: () => string;
}

export interface ShortcutGroup {
  group: () => string;
  keys: readonly ShortcutRow[];
}

const row = (keys: string, what: () => string): ShortcutRow => ({ keys, what });

const play: readonly ShortcutRow[] = [
  row("Space", () => translate("Play or pause")),
  row("J  K  L", () => translate("Back, stop, forward (again: faster)")),
  row("← →", () => translate("One frame")),
  row("Shift+← →", () => translate("One second")),
  row("↑ ↓", () => translate("Previous and next edit")),
  row("Home  End", () => translate("Start and end")),
];

const split = row("Ctrl+\\  Ctrl+B", () => translate("Split at the playhead"));
const marker = row("M", () => translate("Add a marker"));
const agentMarker = row("Shift+M", () => translate("Add a marker for the agent"));
const snapping = row("N", () => translate("Snapping"));
const timeline: readonly ShortcutRow[] = [
  row("Ctrl+Z  Ctrl+Shift+Z", () => translate("Undo and redo")),
  row("Ctrl+=  Ctrl+−", () => translate("Zoom in and out")),
  row("Shift+Z", () => translate("Zoom to fit")),
  row("Esc", () => translate("Clear the selection")),
];
const agent: readonly ShortcutRow[] = [
  row("Ctrl+K", () => translate("Open the chat and type")),
  row("Ctrl+Shift+K", () => translate("Show or hide the chat")),
  row("Ctrl+Enter", () => translate("Keep the proposal")),
  row("Ctrl+Backspace", () => translate("Discard it")),
  row("Ctrl+'", () => translate("Original or proposal")),
];
const newProject = row("Ctrl+Alt+N", () => translate("New project"));
const openProject = row("Ctrl+O", () => translate("Open a project"));
const importMedia = row("Ctrl+I", () => translate("Import media"));
const settings = row("Ctrl+,", () => translate("Settings"));
const projects: readonly ShortcutRow[] = [
  row("Shift+1", () => translate("Projects: switch, open one, see what works")),
  row("Ctrl+Shift+]  Ctrl+Shift+[", () => translate("Next or previous open project")),
];

export const keyboardMap: readonly ShortcutGroup[] = [
  { group: () => translate("Play"), keys: [...play, row("Q", () => translate("Source or timeline viewer"))] },
  {
    group: () => translate("Mark and edit"),
    keys: [
      row("I  O", () => translate("Mark in and out")),
      row("Alt+I  Alt+O  Alt+X", () => translate("Clear in, out, both")),
      row("X", () => translate("Mark the clip")),
      row("F9", () => translate("Insert")),
      row("F10", () => translate("Overwrite")),
      row("F11", () => translate("Replace")),
      row("F12", () => translate("Place on top")),
      row("F", () => translate("Match frame")),
      split,
      row("Backspace", () => translate("Delete, leave a gap")),
      row("Shift+Backspace  Delete", () => translate("Ripple delete")),
      row("D", () => translate("Enable or disable the clip")),
      marker,
      agentMarker,
      row("Ctrl+T", () => translate("Dissolve at the edit")),
    ],
  },
  {
    group: () => translate("Pages"),
    keys: [
      row("Shift+2", () => translate("Media")),
      row("Shift+4", () => translate("Edit")),
      row("Shift+8", () => translate("Deliver")),
    ],
  },
  {
    group: () => translate("Trim"),
    keys: [
      row("A  T  B", () => translate("Select, trim and blade tools")),
      row("V", () => translate("Pick the nearest edit point")),
      row("U", () => translate("Change which side of the edit")),
      row(",  .", () => translate("Trim or nudge one frame")),
      row("Shift+,  Shift+.", () => translate("Trim or nudge five frames")),
      row("T  ,  .", () => translate("Trim tool: slip the selected clip")),
      row("T  Alt+,  Alt+.", () => translate("Trim tool: slide the selected clip")),
      snapping,
      row("Ctrl+Alt+L", () => translate("Link or unlink picture and sound")),
      row("Shift+V", () => translate("Select the clip at the playhead")),
    ],
  },
  { group: () => translate("Timeline"), keys: timeline },
  {
    group: () => translate("Projects"),
    keys: [...projects, row("Ctrl+Enter", () => translate("In the projects list: open in a new window"))],
  },
  {
    group: () => translate("File"),
    keys: [
      newProject,
      row("Ctrl+N", () => translate("New timeline")),
      openProject,
      importMedia,
      row("Ctrl+Shift+I  Ctrl+Alt+I", () => translate("Import a timeline: OTIO, FCPXML, EDL, AAF")),
      settings,
    ],
  },
  { group: () => translate("Agent"), keys: agent },
  { group: () => translate("Multicam"), keys: [row("1 – 9", () => translate("Cut to that angle"))] },
];

export const liteShortcuts: readonly ShortcutGroup[] = [
  { group: () => translate("Play"), keys: play },
  {
    group: () => translate("Timeline"),
    keys: [
      split,
      row("Backspace  Delete", () => translate("Delete the clip; the rest close up")),
      marker,
      agentMarker,
      snapping,
      ...timeline,
    ],
  },
  { group: () => translate("Agent"), keys: agent },
  {
    group: () => translate("File"),
    keys: [newProject, openProject, importMedia, row("Ctrl+E", () => translate("Export the video")), settings],
  },
  { group: () => translate("Projects"), keys: projects },
];

// A row's key captions, one key cap each.
export function keyCaptions(keys: string): string[] {
  return keys.split("  ");
}
