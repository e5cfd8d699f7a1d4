// The editor: the style sheets, the theme store (it applies itself when it
// loads), then the app mounts.
import "../styles/page";
import "../lib/theme";
import "../styles/app.css";
import { mount } from "./mount";

mount();
