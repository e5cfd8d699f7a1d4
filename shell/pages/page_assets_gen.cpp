// A build tool: writes the C++ source that carries the built page, each
// file compressed with Brotli, and the digests of its inline scripts.
//   tulvo-page-assets <page folder> <out.cpp>
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string compress(const std::string& bytes) {
  // The encoder reads size as the room in the buffer and sets it to the compressed length, so the
  // buffer is cut to it afterwards.
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64, '\0');
  size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    std::fprintf(stderr, "brotli failed\n");
    std::exit(1);
  }
  out.resize(size);
  return out;
}

std::string digest(const std::string& script) {
  unsigned char sum[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(script.data()), script.size(), sum);
  unsigned char b64[64];
  // The 32 sum bytes become 44 base64 characters and a closing NUL, which fit in 64. The returned
  // count leaves the NUL out. The single quotes added below belong to the form a content security
  // policy expects for a hash.
  int n = EVP_EncodeBlock(b64, sum, sizeof sum);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), n) + "'";
}

// The bodies of the <script> elements without a src.
std::vector<std::string> inlineScripts(const std::string& html) {
  std::vector<std::string> out;
  for (size_t at = 0; (at = html.find("<script", at)) != std::string::npos;) {
    size_t close = html.find('>', at);
    if (close == std::string::npos) break;
    std::string tag = html.substr(at, close - at);
    size_t end = html.find("</script>", close);
    if (end == std::string::npos) break;
    if (tag.find(" src=") == std::string::npos)
      out.push_back(html.substr(close + 1, end - close - 1));
    // Moving on to the closing tag skips the body, so a "<script" inside script text is not taken
    // for an element. For "<script>a</script>" close is 7 and end is 9, which gives the one
    // character at 8.
    at = end;
  }
  return out;
}

std::string escaped(const std::string& bytes) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i && i % 32 == 0) out += "\"\n\"";
    auto b = static_cast<unsigned char>(bytes[i]);
    // Every byte is written as a hex escape, so what follows an escape is a backslash or a quote
    // and never a digit that would lengthen it. Byte 0xce becomes \xce.
    out += "\\x";
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tulvo-page-assets <page folder> <out.cpp>\n");
    return 2;
  }
  fs::path root = argv[1];
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files.push_back(e.path());
  // Directory iteration has no set order; sorting keeps the file numbers and the output the same
  // for the same folder.
  std::sort(files.begin(), files.end());
  std::string body =
      "// Made by tulvo-page-assets at build time.\n#include \"shell/pages/embedded_pages.h\"\n\n";
  body += "namespace tulvo::shell {\n\nnamespace {\n\n";
  std::string entries, digests;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string bytes = readAll(files[i]);
    // Digests are taken from the bytes before compression, since a browser hashes the script text
    // it has unpacked.
    if (files[i].extension() == ".html")
      for (const auto& s : inlineScripts(bytes)) digests += "      \"" + digest(s) + "\",\n";
    std::string packed = compress(bytes);
    body += "const char file" + std::to_string(i) + "[] =\n" + escaped(packed) + ";\n\n";
    // The length is written out because the array made from a string literal has one extra NUL at
    // its end.
    entries += "      {\"/" + fs::relative(files[i], root).generic_string() + "\", {file" +
               std::to_string(i) + ", " + std::to_string(packed.size()) + "}},\n";
  }
  body += "}  // namespace\n\nPageAssets EmbeddedPageAssets() {\n  return PageAssets{\n    {\n" +
          entries + "    },\n    {\n" + digests +
          "    },\n  };\n}\n\n}  // namespace tulvo::shell\n";
  std::string out = argv[2];
  // The unnamed stream is closed at the end of this statement, so the rename moves a file that is
  // no longer being written.
  std::ofstream(out + ".tmp", std::ios::binary) << body;
  fs::rename(out + ".tmp", out);
  return 0;
}
