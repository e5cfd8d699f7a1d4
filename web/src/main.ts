// Page entry: the language is chosen and its table loaded before anything is
// drawn; then the page is chosen by origin alone. The shell's own copy shows
// the start-up page until the shell moves the window to the backend.
import { startLanguage } from "./i18n/language";
import { onShellOrigin } from "./lib/shell";

await startLanguage();
if (onShellOrigin()) await import("./startup/start");
else await import("./app/editor");
