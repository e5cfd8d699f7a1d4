// The Settings sheet: the app-wide settings, each written through its own
// store as soon as it is chosen.
import type { ReactElement } from "react";
import { AccountSection } from "../account/account-section";
import { AgentList } from "../agents/agent-list";
import { patchApp, setMode, setNotify } from "../loading/actions";
import { useApp } from "../state/store";
import { currentSystemChoice, setLanguage, translate, useLanguagePref, type LanguagePref } from "../i18n/language";
import { languages } from "../i18n/languages";
import { Checkbox, ChoiceCards, type ChoiceOption } from "../kit/choices";
import { notifyFailure } from "../kit/notices";
import { Select } from "../kit/select";
import { Sheet, SheetNote, SheetSection } from "../kit/sheet";
import { setTheme, useShownTheme, useThemeChoice, type ShownTheme, type ThemeChoice } from "../lib/theme";
import { PrivacySection } from "../privacy/privacy-section";
import { InstalledParts } from "./installed-parts";
import css from "./settings-sheet.module.css";
import { reopenSettingsAfterReload } from "./sheet-store";
import { ThemeArt } from "./theme-art";
import { onMac } from "../kit/keys";

const themeValues: readonly ThemeChoice[] = ["dark", "light", "system"];

function themeText(theme: ThemeChoice): { label: string; what: string } {
  if (theme === "dark") return { label: translate("Dark"), what: translate("For a dim room.") };
  if (theme === "light") return { label: translate("Light"), what: translate("For a bright room.") };
  return { label: translate("System"), what: translate("As this computer is set.") };
}

function failed(error: unknown): void {
  notifyFailure(error, translate("That did not work"));
}

type Mode = "lite" | "pro";

// Each editor drawn in the theme on screen.
function modeOptions(theme: ShownTheme): ChoiceOption<Mode>[] {
  return [
    { value: "lite", label: translate("Lite"), what: translate("Clips in a row, words, music and a transition. For quick videos."), art: <ThemeArt theme={theme} lite /> },
    { value: "pro", label: translate("Pro"), what: translate("Tracks, trim, color, keyframes and every format. For client work."), art: <ThemeArt theme={theme} lite={false} /> },
  ];
}

// Choosing closes the sheet first; only a different mode is sent.
function EditorSection({ close }: { close: () => void }): ReactElement {
  const mode: Mode = useApp((s) => (s.app?.mode === "lite" ? "lite" : "pro"));
  const theme = useShownTheme();
  const choose = (next: Mode) => {
    close();
    if (next !== mode) setMode(next).catch(failed);
  };
  return (
    <SheetSection label={translate("Editor")}>
      <ChoiceCards label={translate("Editor")} value={mode} options={modeOptions(theme)} change={choose} />
      <SheetNote text={translate("Both open the same projects, so a video started in Lite carries on in Pro.")} />
    </SheetSection>
  );
}

function ThemeSection(): ReactElement {
  const choice = useThemeChoice();
  const lite = useApp((s) => s.app?.mode === "lite");
  const options: ChoiceOption<ThemeChoice>[] = themeValues.map((value) => ({
    value,
    ...themeText(value),
    art: <ThemeArt theme={value} lite={lite} />,
  }));
  return (
    <SheetSection label={translate("Theme")}>
      <ChoiceCards label={translate("Theme")} value={choice} options={options} change={setTheme} />
    </SheetSection>
  );
}

function nameOf(code: string): string {
  return languages.find((l) => l.code === code)?.name ?? code;
}

function LanguageSection(): ReactElement {
  const pref = useLanguagePref();
  const options = [
    { value: "system", label: translate("As this computer is set ({language})", { language: nameOf(currentSystemChoice()) }) },
    ...languages.map((l) => ({ value: l.code, label: l.name })),
  ];
  return (
    <SheetSection label={translate("Language")}>
      <Select
        label={translate("Language")}
        value={pref}
        options={options}
        change={(value) => setLanguage(value as LanguagePref, reopenSettingsAfterReload)}
      />
    </SheetSection>
  );
}

function NotificationsSection(): ReactElement {
  const on = useApp((s) => s.app?.notify !== false);
  const note = onMac()
    ? translate("A notification and a count on the Dock icon when the agent, an export or a render finishes while you’re in another app.")
    : translate("A notification and a count on the taskbar icon when the agent, an export or a render finishes while you’re in another app.");
  return (
    <SheetSection label={translate("Notifications")}>
      <Checkbox
        label={translate("Tell me when work is done")}
        note={note}
        checked={on}
        change={(next) => setNotify(next).catch(failed)}
      />
    </SheetSection>
  );
}

function InstalledSection(): ReactElement {
  const machineTools = useApp((s) => s.app?.machine_tools === true);
  const managed = useApp((s) => s.app?.managed === true);
  return (
    <SheetSection label={translate("Installed")}>
      <InstalledParts />
      {(managed || machineTools) && (
        <div className={css.tools}>
          <Checkbox
            label={translate("Use tools found on this machine")}
            note={machineTools ? translate("From the next start the editor runs the FFmpeg, Node and Python on this machine.") : undefined}
            checked={machineTools}
            change={(next) => patchApp({ machine_tools: next }).catch(failed)}
          />
        </div>
      )}
    </SheetSection>
  );
}

export function SettingsSheet({ at = "app", onClose }: { at?: "app" | "agents"; onClose: () => void }): ReactElement {
  const pro = useApp((s) => s.app?.mode === "pro");
  return (
    <Sheet open close={onClose} title={translate("Settings")} wide>
      <div className={css.body}>
        <EditorSection close={onClose} />
        <ThemeSection />
        <LanguageSection />
        <AccountSection />
        <PrivacySection />
        <NotificationsSection />
        <SheetSection label={translate("Agents")} opens={at === "agents"}>
          <AgentList />
        </SheetSection>
        {pro && <InstalledSection />}
      </div>
    </Sheet>
  );
}
