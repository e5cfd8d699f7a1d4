// The input colours a source can be said to be shot in, read once for the
// page, and setting them on sources.
import { translate } from "../i18n/language";
import { notifyRefused } from "../kit/notices";
import type { SelectGroup, SelectOption } from "../kit/select";
import { get } from "../state/requests";
import { postOp } from "../flows/quick-ops";

export interface ColourInput {
  id: string;
  label: string;
  maker?: string;
}

let asked: Promise<ColourInput[]> | undefined;

// Callers share one request; a failed one answers nothing and is asked again
// by the next caller.
export function colourInputs(): Promise<ColourInput[]> {
  asked ??= get<{ inputs?: ColourInput[] }>("colour/inputs").then(
    (answer) => (Array.isArray(answer?.inputs) ? answer.inputs : []),
    () => {
      asked = undefined;
      return [];
    },
  );
  return asked;
}

export function hdrLabel(transfer: string | undefined): string | undefined {
  if (transfer === "pq") return translate("HDR (PQ)");
  if (transfer === "hlg") return translate("HDR (HLG)");
  return undefined;
}

// The file's own colour, which "auto" leaves the source in.
function ownColour(transfer: string | undefined): string {
  if (!transfer) return translate("Rec. 709");
  return hdrLabel(transfer) ?? translate("SDR");
}

export const autoInput = "auto";

export function shotInOptions(inputs: ColourInput[], transfer: string | undefined): Array<SelectOption | SelectGroup> {
  const options: Array<SelectOption | SelectGroup> = [
    { value: autoInput, label: translate("As the file says ({auto})", { auto: ownColour(transfer) }) },
  ];
  const video = inputs.filter((i) => !i.maker);
  if (video.length > 0) options.push({ group: translate("Video"), options: video.map((i) => ({ value: i.id, label: i.label })) });
  const makers = [...new Set(inputs.map((i) => i.maker).filter((m): m is string => Boolean(m)))];
  for (const maker of makers) {
    options.push({ group: maker, options: inputs.filter((i) => i.maker === maker).map((i) => ({ value: i.id, label: i.label })) });
  }
  return options;
}

// The new colour comes back with the project's next change.
export async function setSourceColour(srcs: string[], input: string): Promise<void> {
  try {
    await postOp("media.colour", { srcs, input: input === autoInput ? "" : input });
  } catch (error) {
    notifyRefused(translate("The color could not be set"), error instanceof Error ? error.message : undefined);
  }
}
