/*
 * Sets the headers of a download, giving the file name twice in one header: once reduced to ASCII
 * and quoted, once percent-encoded byte by byte.
 */
#include "internal/interchange/download.h"

#include "internal/textfmt/ascii_name.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::interchange {

namespace {

// The bytes as a URL path segment: all but letters, digits and
// -_.~$&+:=@ percent-encoded.
std::string segment(std::string_view s) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that the shift below gives an index from 0 to 15 for bytes above 0x7F too: é in
  // UTF-8 is C3 A9 and becomes %C3%A9.
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        std::string_view("-_.~$&+:=@").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
      continue;
    }
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

}  // namespace

void attach(server::Response& res, const server::Request& req, const std::string& name,
            std::string_view ext, std::string_view contentType) {
  res.set(server::http::field::content_type, contentType);
  // An empty inline value still gives an attachment.
  if (!req.Query("inline").empty()) return;
  const std::string file = textfmt::CleanName(name) + "." + std::string(ext);
  res.set(server::http::field::content_disposition,
          "attachment; filename=" + textfmt::Quote(textfmt::AsciiName(file)) +
              "; filename*=UTF-8''" + segment(file));
}

}  // namespace tulvo::interchange
