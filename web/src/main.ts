// Page entry: the language is chosen and its table loaded before anything is
// drawn; the theme store applies itself when it loads; then the app mounts.
import "./styles/colours.css";
import "./styles/tokens.css";
import "./styles/base.css";
import "./styles/kit.css";
import "./styles/dock.css";
import "./lib/theme";
import "./styles/app.css";
import { startLanguage } from "./i18n/language";
import { mount } from "./app/mount";

await startLanguage();
mount();
