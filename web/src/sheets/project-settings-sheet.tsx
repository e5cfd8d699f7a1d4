// The Project settings sheet: name, frame, proxies, colour and the agent's rules.
import { useEffect, useState, type ReactElement } from "react";
import { patchProject, readStyle, saveStyle, type Styles } from "../loading/actions";
import { readNow } from "../state/store";
import { translate } from "../i18n/language";
import { Select } from "../kit/select";
import { Sheet, SheetNote, SheetRow, SheetSection } from "../kit/sheet";
import { leftToRight } from "../kit/small";
import { ActionFooter, attempt, closeSheet } from "./action-footer";
import { FramePicker } from "./frame-picker";
import css from "./project-sheets.module.css";
import {
  askMeChoices, autonomyChoices, colourSpaceChoices, options, projectForm, projectPatch, proxyChoices, workingChoices,
  type Autonomy, type ProjectForm,
} from "./settings-choices";

type Change = (fields: Partial<ProjectForm>) => void;

function ChoiceRow({ label, value, choices, change }: {
  label: string;
  value: string;
  choices: Parameters<typeof options>[0];
  change: (value: string) => void;
}): ReactElement {
  return (
    <SheetRow label={label}>
      <Select label={label} value={value} options={options(choices)} change={change} />
    </SheetRow>
  );
}

function StyleField({ id, label, placeholder, value, change }: {
  id: string;
  label: string;
  placeholder: string;
  value: string;
  change: (text: string) => void;
}): ReactElement {
  return (
    <SheetRow top label={<label htmlFor={id}>{label}</label>}>
      <textarea
        id={id}
        className={`field-input ${css.field}`}
        rows={4}
        placeholder={placeholder}
        value={value}
        onChange={(e) => change(e.target.value)}
      />
    </SheetRow>
  );
}

function AgentRows({ form, change, styles, setStyles }: {
  form: ProjectForm;
  change: Change;
  styles: Styles | undefined;
  setStyles: (styles: Styles) => void;
}): ReactElement {
  return (
    <>
      <ChoiceRow label={translate("On its own")} value={form.autonomy} choices={autonomyChoices} change={(v) => change({ autonomy: v as Autonomy })} />
      <ChoiceRow label={translate("Ask me")} value={form.ask_me} choices={askMeChoices} change={(v) => change({ ask_me: v })} />
      {styles && (
        <>
          <StyleField
            id="project-style-user"
            label={translate("Your style")}
            placeholder={translate("How you like things: faces, pace, color. The agent reads this in every project.")}
            value={styles.user}
            change={(user) => setStyles({ ...styles, user })}
          />
          <StyleField
            id="project-style-project"
            label={translate("Project style")}
            placeholder={translate("This project’s look, sound and rules. Your answers to the agent’s taste questions land here.")}
            value={styles.project}
            change={(project) => setStyles({ ...styles, project })}
          />
        </>
      )}
    </>
  );
}

// Sends the project's fields, then the styles; a failed project request
// keeps the sheet open and leaves the styles unsent.
function save(form: ProjectForm, styles: Styles | undefined): Promise<boolean> {
  return attempt(async () => {
    await patchProject(projectPatch(form, readNow().project));
    if (styles) await saveStyle(styles);
  });
}

export function ProjectSettingsSheet({ atAgent = false }: { atAgent?: boolean }): ReactElement {
  const [form, setForm] = useState(() => projectForm(readNow().project));
  const [folder] = useState(() => readNow().path);
  const [styles, setStyles] = useState<Styles>();
  const change: Change = (fields) => setForm((f) => ({ ...f, ...fields }));

  useEffect(() => {
    let live = true;
    readStyle().then((read) => live && setStyles(read), () => undefined);
    return () => {
      live = false;
    };
  }, []);

  const footer = <ActionFooter label={translate("Save")} run={() => save(form, styles)} />;
  return (
    <Sheet open close={closeSheet} title={translate("Project settings")} footer={footer}>
      <SheetRow label={<label htmlFor="project-settings-name">{translate("Name")}</label>}>
        <input
          id="project-settings-name"
          className={`field-input ${css.field}`}
          type="text"
          spellCheck={false}
          value={form.name}
          onChange={(e) => change({ name: e.target.value })}
        />
      </SheetRow>
      <SheetRow label={translate("Folder")}>
        <span className={css.path} title={folder}>{leftToRight(folder)}</span>
      </SheetRow>
      <FramePicker w={form.w} h={form.h} fps={form.fps} onChange={(frame) => change(frame)} />
      <SheetNote text={translate("New timelines start at this frame and rate; the open one keeps its own.")} />
      <ChoiceRow label={translate("Proxies")} value={String(form.proxy)} choices={proxyChoices} change={(v) => change({ proxy: Number(v) })} />
      <ChoiceRow label={translate("Color space")} value={form.colour_space} choices={colourSpaceChoices} change={(v) => change({ colour_space: v })} />
      <ChoiceRow label={translate("Working space")} value={form.working} choices={workingChoices} change={(v) => change({ working: v })} />
      {form.working === "acescct" && (
        <SheetNote text={translate("Each clip comes in from the color it was shot in (set it in Media), and renders go out through the ACES view.")} />
      )}
      <SheetSection label={translate("Agent")} opens={atAgent}>
        <AgentRows form={form} change={change} styles={styles} setStyles={setStyles} />
      </SheetSection>
    </Sheet>
  );
}
