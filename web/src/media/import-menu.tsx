// The pool's import button: dialogs for files, a folder or a timeline, and
// outside the shell an upload from the browser.
import { useRef, type ReactElement } from "react";
import { importMediaDialog, importTimelineDialog } from "../flows/file-flows";
import { translate } from "../i18n/language";
import { IconButton } from "../kit/controls";
import { Menu, type MenuItem } from "../kit/menu";
import { inShell } from "../lib/shell";
import { uploadFiles } from "./import-files";
import css from "./pool.module.css";

export const uploadAccept = "video/*,audio/*,image/*,.mov,.mxf,.mkv,.wav,.aif,.aiff,.exr,.dpx,.tif,.tiff";

export function ImportMenu(): ReactElement {
  const input = useRef<HTMLInputElement>(null);
  const items: MenuItem[] = [
    { label: translate("Import media…"), icon: "download", key: "Ctrl+I", select: () => void importMediaDialog() },
    { label: translate("Import a folder…"), icon: "folder", select: () => void importMediaDialog(true) },
    { label: translate("Import a timeline…"), icon: "timeline", key: "Ctrl+Shift+I", select: () => void importTimelineDialog() },
  ];
  if (!inShell()) items.push("sep", { label: translate("Upload from this computer…"), icon: "upload", select: () => input.current?.click() });
  return (
    <>
      <Menu items={items} trigger={<IconButton icon="plus" label={translate("Import")} className={css.importBtn} />} />
      <input
        ref={input}
        type="file"
        multiple
        hidden
        accept={uploadAccept}
        data-upload
        onChange={(e) => {
          const files = Array.from(e.currentTarget.files ?? []);
          // Cleared so that the same file can be chosen again.
          e.currentTarget.value = "";
          void uploadFiles(files);
        }}
      />
    </>
  );
}
