/*
 * Packs a page with Brotli and checks that PageAssets unpacks it for its exact path, gives nothing
 * for another spelling or for bytes that do not decode, and names the script hash in its policy.
 */
#include "shell/config/page_assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

namespace tulvo::shell {
namespace {

TEST(PageAssets, ReadsAFileBackByItsExactPath) {
  std::string page = "<!doctype html><title>start</title>" + std::string(5000, 'x');
  std::string packed(BrotliEncoderMaxCompressedSize(page.size()), '\0');
  size_t size = packed.size();
  ASSERT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, page.size(),
                                    reinterpret_cast<const uint8_t*>(page.data()), &size,
                                    reinterpret_cast<uint8_t*>(packed.data())));
  // The encoder put the real length into size; without this cut the string would keep zero bytes
  // after the packed data.
  packed.resize(size);
  PageAssets assets{{{"/index.html", packed}, {"/broken.js", "not brotli at all"}},
                    {"'sha256-abc'"}};
  EXPECT_EQ(assets.Read("/index.html"), page);
  EXPECT_FALSE(assets.Read("index.html"));
  EXPECT_FALSE(assets.Read("/INDEX.html"));
  EXPECT_FALSE(assets.Read("/broken.js"));
  EXPECT_NE(assets.Policy().find("script-src 'self' 'sha256-abc';"), std::string::npos);
}

}  // namespace
}  // namespace tulvo::shell
