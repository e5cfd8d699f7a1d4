// The page's own style sheets in their order, shared by the editor and the
// first picture drawn before it.
import "./fonts.css";
import "./colours.css";
import "./tokens.css";
import "./base.css";
import "./kit.css";
import "./dock.css";
import "dockview/dist/styles/dockview.css";
