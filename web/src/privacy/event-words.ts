// The words for each usage event and each key an event may carry; a name
// the tables lack is shown as it is.
import { translate } from "../i18n/language";

const eventWords: Record<string, () => string> = {
  app_started: () => translate("The editor opened"),
  project_created: () => translate("A project was made"),
  project_opened: () => translate("A project was opened"),
  window_opened: () => translate("A window was opened"),
  import_done: () => translate("An import finished"),
  render_done: () => translate("A render finished"),
  export_done: () => translate("A timeline was handed off"),
  agent_run: () => translate("An agent finished a turn"),
  command_used: () => translate("A command was used"),
  update_installed: () => translate("An update was installed"),
  signed_in: () => translate("Signed in"),
  signed_out: () => translate("Signed out"),
  first_project: () => translate("Your first project"),
  first_clip: () => translate("Your first clip on the timeline"),
  first_agent_turn: () => translate("Your first agent turn"),
  first_keep: () => translate("Your first Keep"),
  first_export: () => translate("Your first export"),
};

const keyWords: Record<string, () => string> = {
  os: () => translate("the system"),
  arch: () => translate("the chip"),
  mode: () => translate("Lite or Pro"),
  fps: () => translate("the frame rate"),
  w: () => translate("the width"),
  h: () => translate("the height"),
  open: () => translate("how many projects are open"),
  windows: () => translate("how many windows are open"),
  theme: () => translate("the theme"),
  files: () => translate("how many files"),
  codec: () => translate("the codec"),
  ok: () => translate("whether it worked"),
  format: () => translate("the format"),
  length: () => translate("how long it is"),
  seconds: () => translate("how long it took"),
  gpu: () => translate("whether the GPU drew it"),
  kind: () => translate("the kind of file"),
  agent: () => translate("which agent"),
  command: () => translate("which command"),
  by: () => translate("you or the agent"),
  from: () => translate("the version before"),
  method: () => translate("how"),
  why: () => translate("why"),
};

const own = (table: Record<string, () => string>, name: string) => (Object.hasOwn(table, name) ? table[name]() : name);

export const eventText = (name: string) => own(eventWords, name);

export function keysText(keys: readonly string[]): string {
  return keys.length === 0 ? "—" : keys.map((k) => own(keyWords, k)).join(", ");
}
