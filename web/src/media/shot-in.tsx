// The colour a source was shot in, chosen from the backend's input colours.
import { useEffect, useState, type ReactElement } from "react";
import { translate } from "../i18n/language";
import { Select } from "../kit/select";
import { autoInput, colourInputs, setSourceColour, shotInOptions, type ColourInput } from "./colour-inputs";
import css from "./media-page.module.css";

interface ShotInProps {
  src: string;
  colour: string | undefined;
  transfer: string | undefined;
}

export function ShotInSelect({ src, colour, transfer }: ShotInProps): ReactElement | null {
  const [inputs, setInputs] = useState<ColourInput[]>();
  useEffect(() => {
    let mounted = true;
    void colourInputs().then((list) => {
      if (mounted) setInputs(list);
    });
    return () => {
      mounted = false;
    };
  }, []);
  if (!inputs || inputs.length === 0) return null;
  return (
    <div className={css.shotIn}>
      <span>{translate("Shot in")}</span>
      <Select
        label={translate("Shot in")}
        value={colour || autoInput}
        options={shotInOptions(inputs, transfer)}
        change={(input) => void setSourceColour([src], input)}
      />
    </div>
  );
}
