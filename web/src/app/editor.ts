// The editor: the style sheets, the theme store (it applies itself when it
// loads), then the app mounts.
import "../styles/fonts.css";
import "../styles/colours.css";
import "../styles/tokens.css";
import "../styles/base.css";
import "../styles/kit.css";
import "../styles/dock.css";
import "../lib/theme";
import "../styles/app.css";
import { mount } from "./mount";

mount();
