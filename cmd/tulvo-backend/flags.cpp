/*
 * Holds the table of command line flags and reads the arguments into it. The constructor fills the
 * table with defaults, Parse overwrites values in place and notes which names were given, and
 * operator[] reads the result. Since a value starts as its default, a reader gets a usable answer
 * whether or not the flag was passed, and Given tells the two cases apart. Usage prints from the
 * same table, so a new flag needs just one new entry.
 */
#include "cmd/tulvo-backend/flags.h"

#include <cstdlib>
#include <iostream>

#include <fmt/format.h>

namespace tulvo::backend {

namespace {

// An unset variable becomes an empty string, because building a std::string from a null pointer is
// undefined.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Accepts an optional sign followed by digits alone: "-5" and "+3" pass, while "", "-" and "1.5"
// do not. It checks the form, not the size of the number.
bool isWhole(const std::string& s) {
  if (s.empty()) return false;
  std::size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

}  // namespace

// Each entry is name, default, help and, for whole numbers, true; left out, the last is false. The
// order here is the order Usage prints. Environment variables are read once, at construction, and
// serve as defaults, so a value from there does not count as given.
Flags::Flags()
    : flags_{
          {"addr", "127.0.0.1:8790", "listen address"},
          {"render-slots", "1", "how many renders run at once", true},
          {"token", "",
           "the secret every request must carry, for a service other machines can reach (default: "
           "one made at "
           "each start, written to host.json for this computer's own programs)"},
          {"allow-host", "", "another name or address this service is reached by, comma separated"},
          {"data", "", "the app's own folder: recent projects, agent settings"},
          {"projects", "",
           "where new projects go (default ~/Videos/tulvolabs, or an existing "
           "~/Videos/tulvoeditor; $XDG_VIDEOS_DIR stands for ~/Videos when set)"},
          {"open", "", "a project folder to open at start"},
          {"dist", "", "the built page (web/dist)"},
          {"agent-cmd", "", "the built-in agent's command (Node), which speaks ACP over stdio"},
          {"agent-script", "", "the built-in agent's script, passed to -agent-cmd"},
          {"python", "python", "Python for the agent's scripts"},
          {"claude-install-url", "",
           "the https address of Claude Code's install script (default: none, Claude Code is "
           "installed from npm)"},
          {"claude-install-sha256", "",
           "the SHA-256 digest (hex) the install script must have before it runs"},
          {"claude-registry", "",
           "the npm registry Claude Code is installed from: https, or http on this computer "
           "(default: npm's own)"},
          {"client", "",
           "the folder holding the tulvo Python client (default: python/ beside -dist or the "
           "binary)"},
          {"chrome", "",
           "Chrome or Chromium, for the agent's screen recordings (default: found on this "
           "machine)"},
          {"runtime", "",
           "where the app keeps the FFmpeg, Node and Python it downloads (default: none, they come "
           "from the PATH)"},
          {"runtime-url", "", "where those downloads come from"},
          {"version", "dev",
           "the app's version, which host.json carries so a newer app knows to take over"},
          {"idle-exit", "",
           "end once nothing works, no page is open and no one has asked for this long (seconds or "
           "a duration; "
           "default never): for a host started on its own"},
          {"parent", "0", "the app's process: the service ends when it does, even if it was killed",
           true},
          {"motion-renderer", "",
           "the motion renderer (motion.mjs; default: the one beside the agent script or the "
           "backend)"},
          {"runtime-lock", "",
           "a lock.json to use instead of the one built in (a runtime build not yet committed, "
           "tests)"},
          {"workos-client", env("TULVO_WORKOS_CLIENT_ID"),
           "the WorkOS client id people sign in with (default $TULVO_WORKOS_CLIENT_ID; none, or "
           "no -workos-url, leaves sign-in off)"},
          {"workos-url", "", "the WorkOS address people sign in through (default none)"},
          {"cloud-url", "",
           "the tulvolabs cloud, where this machine's device entry is kept and the site's pages "
           "are (default none)"},
          {"telemetry-url", "",
           "where crash reports and usage stats go, with the person's consent (default: the cloud "
           "address with /t when one is set; off: nowhere)"},
          {"posthog-key", env("TULVO_POSTHOG_KEY"),
           "the PostHog project token the page records itself with while usage stats are on "
           "(default "
           "$TULVO_POSTHOG_KEY; none records nothing)"},
          {"posthog-url", "", "PostHog (tests point it at a stand-in; default none, which records nothing)"},
      } {}

// The pointer leads into flags_, so Parse can write through it; it stays valid because the table
// does not grow after construction. An unknown name gives null.
Flag* Flags::find(const std::string& name) {
  for (auto& f : flags_)
    if (f.name == name) return &f;
  return nullptr;
}

// An unknown name yields the same empty string as a flag with no value, so a misspelt name in
// calling code raises no error. The static gives the returned reference something lasting to point
// to.
const std::string& Flags::operator[](const std::string& name) const {
  for (auto& f : flags_)
    if (f.name == name) return f.value;
  static const std::string none;
  return none;
}

std::string Flags::Usage() const {
  std::string out = "Usage of tulvo-backend:\n";
  for (auto& f : flags_) {
    out += fmt::format("  -{} {}\n    \t{}", f.name, f.whole ? "int" : "string", f.help);
    // An empty value or a whole number of 0 gets no default note: render-slots shows (default
    // "1"), parent shows none.
    if (!f.value.empty() && !(f.whole && f.value == "0"))
      out += fmt::format(" (default \"{}\")", f.value);
    out += "\n";
  }
  return out;
}

// Reads left to right and stops at the first error, with earlier flags already stored. When a flag
// is repeated, the last value wins.
std::optional<int> Flags::Parse(const std::vector<std::string>& args) {
  auto bad = [&](const std::string& why) -> std::optional<int> {
    std::cerr << why << "\n" << Usage();
    return 2;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    // A bare word or a lone "--" ends the flags, as the usual flag readers do.
    if (a.size() < 2 || a[0] != '-') break;
    if (a == "--") break;
    std::string name = a.substr(a[1] == '-' ? 2 : 1);
    std::string value;
    bool hasValue = false;
    // Splits at the first equals sign, so "--token=a=b" gives the name token and the value "a=b".
    // "-addr=" sets an empty value and does not take the next argument.
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    // Tested before the lookup, since neither name is in the table.
    if (name == "h" || name == "help") {
      std::cerr << Usage();
      return 0;
    }
    Flag* f = find(name);
    if (!f) return bad("flag provided but not defined: -" + name);
    if (!hasValue) {
      if (i + 1 >= args.size()) return bad("flag needs an argument: -" + name);
      // Takes the next argument whatever it looks like, so "-parent -1" reads -1 as the value; the
      // increment keeps the loop from reading it again as a flag.
      value = args[++i];
    }
    // Checked before storing, so a bad number leaves the earlier value in place.
    if (f->whole && !isWhole(value))
      return bad(fmt::format("invalid value \"{}\" for flag -{}: parse error", value, name));
    f->value = value;
    given_[name] = true;
  }
  return std::nullopt;
}

}  // namespace tulvo::backend
