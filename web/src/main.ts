// Page entry: the language is chosen and its table and script fonts loaded
// before anything is drawn; then the page is chosen by origin alone. The
// shell's own copy shows the start-up page until the shell moves the window
// to the backend. A project page asks for what its first picture needs
// before all of that.
import { currentLocale, startLanguage } from "./i18n/language";
import { onShellOrigin } from "./lib/shell";
import { loadLanguageFonts, loadScriptFonts } from "./styles/script-fonts";
import { startEarlyReads } from "./loading/early-reads";

if (!onShellOrigin()) startEarlyReads();
await startLanguage();
await loadLanguageFonts(currentLocale());
if (onShellOrigin()) await import("./startup/start");
else await import("./app/editor");
void loadScriptFonts();
