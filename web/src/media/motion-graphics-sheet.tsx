// The timeline's sheet of motion graphics: a starter becomes a clip at the
// playhead, a saved template is laid down there over the selected clips.
import type { ReactElement } from "react";
import { playhead } from "../edits/edit-context";
import { applyTemplate, createMotion } from "../edits/motion-edits";
import { translate } from "../i18n/language";
import { Sheet, SheetSection } from "../kit/sheet";
import { MotionStarters, SavedTemplates } from "./motion-starters";

export function MotionGraphicsSheet({ open, onClose }: { open: boolean; onClose: () => void }): ReactElement {
  return (
    <Sheet open={open} close={onClose} wide="max" title={translate("Motion graphics")}>
      <SheetSection label={translate("Starters")}>
        <MotionStarters
          onPick={(starter) => {
            onClose();
            void createMotion(starter.name, playhead());
          }}
        />
      </SheetSection>
      <SavedTemplates
        open={open}
        onPick={(template) => {
          onClose();
          void applyTemplate(template, playhead());
        }}
      />
    </Sheet>
  );
}
