/*
 * Fills one HTML template with a title, a line of text and an inline icon, and puts it in the
 * response with its status and headers. The caller's texts go through an HTML escaper, the
 * constant icon through a small URL escaper, because it sits in a data URL. The page loads no
 * other file, so one answer is enough to show it.
 */
#include "internal/server/cloud/signin_page.h"

#include <fmt/format.h>

namespace tulvo::cloud {

namespace {

// Each character is looked at once, so the ampersand of an entity just added is not escaped again:
// R&D becomes R&amp;D.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  return out;
}

// The maker's mark: a rounded square with the cut of a clip through it.
constexpr const char* kMark =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 32 32'>"
    "<style>path{fill:#12110d}@media (prefers-color-scheme:dark){path{fill:#f4f2ec}}</style>"
    "<path d='M6 2h20a4 4 0 0 1 4 4v20a4 4 0 0 1-4 4H6a4 4 0 0 1-4-4V6a4 4 0 0 1 4-4zm5 7v14h4V9"
    "zm6 4v10h4V13z'/></svg>";

// A doubled brace is fmt's way to write a single one, so new CSS needs it too; {mark}, {title} and
// {line} are the fields to fill.
constexpr const char* kPage = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>tulvolabs</title>
<link rel="icon" href="data:image/svg+xml,{mark}">
<style>
:root {{ color-scheme: light dark; }}
html, body {{ height: 100%; margin: 0; }}
body {{ display: grid; place-items: center; background: Canvas; color: CanvasText;
  font: 15px/1.5 -apple-system, BlinkMacSystemFont, "Segoe UI", Inter, sans-serif; }}
main {{ padding: 24px; text-align: center; }}
main svg {{ height: 22px; margin-bottom: 28px; fill: currentColor; }}
h1 {{ font-size: 22px; font-weight: 600; margin: 0 0 8px; }}
p {{ color: GrayText; margin: 0; }}
</style>
</head>
<body>
<main>
<svg role="img" aria-label="tulvolabs" viewBox="0 0 110 22" xmlns="http://www.w3.org/2000/svg"><text x="0" y="17" font-size="19" font-weight="700" letter-spacing="-0.5">tulvolabs</text></svg>
<h1>{title}</h1>
<p>{line}</p>
</main>
</body>
</html>
)";

// A bare # would start the URL's fragment and cut the icon off at its first colour.
std::string dataURL(std::string_view svg) {
  std::string out;
  for (char c : svg) out += c == '#' ? std::string("%23") : c == '\'' ? "%27" : std::string(1, c);
  return out;
}

}  // namespace

void SignInPage(server::Response& res, int status, const std::string& title,
                const std::string& line) {
  res.result(status);
  res.set(server::http::field::content_type, "text/html; charset=utf-8");
  res.set(server::http::field::cache_control, "no-store");
  // With fmt::runtime the template is checked only when it is formatted: a field without a
  // matching argument throws.
  res.body() = fmt::format(fmt::runtime(kPage), fmt::arg("mark", dataURL(kMark)),
                           fmt::arg("title", escaped(title)), fmt::arg("line", escaped(line)));
}

}  // namespace tulvo::cloud
