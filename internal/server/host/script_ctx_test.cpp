/*
 * Checks the order and copying of made sources, and a token's life in the shared script table.
 */
#include "internal/server/host/script_ctx.h"

#include <gtest/gtest.h>

namespace tulvo::server {
namespace {

TEST(ScriptCtx, MadeSourcesAreKeptInOrderAndTakenAsACopy) {
  ScriptCtx mine, other;
  EXPECT_TRUE(mine.MadeIDs().empty());
  mine.Remember("s3", "/m/a.png");
  other.Remember("s7", "/m/b.png");
  other.Remember("s8", "/m/c.wav");
  // Taking appends after what is already there, so s3 stays first, and the source context keeps
  // its own two.
  mine.TakeMade(other);
  EXPECT_EQ(mine.MadeIDs(), (std::vector<std::string>{"s3", "s7", "s8"}));
  EXPECT_EQ(other.MadeIDs(), (std::vector<std::string>{"s7", "s8"}));
  std::vector<std::string> files;
  mine.EachMade([&](const std::string&, const std::string& file) { files.push_back(file); });
  EXPECT_EQ(files, (std::vector<std::string>{"/m/a.png", "/m/b.png", "/m/c.wav"}));
}

TEST(Scripts, ATokenIsLiveFromEnterToRemove) {
  auto ctx = std::make_shared<ScriptCtx>();
  Proj p;
  // Of compares only the project pointer, so a null host is enough here.
  ctx->Proj = Server{nullptr, &p};
  const std::string tok = NewSecret(16);
  EXPECT_EQ(tok.size(), 32u);
  EXPECT_FALSE(Scripts().Find(tok));
  Scripts().Enter(tok, ctx);
  EXPECT_EQ(Scripts().Find(tok), ctx);
  EXPECT_EQ(Scripts().Of(&p), 1);
  // The table outlives the test, so this also keeps the entry, with its pointer to the local p,
  // from staying behind.
  Scripts().Remove(tok);
  EXPECT_FALSE(Scripts().Find(tok));
  EXPECT_EQ(Scripts().Of(&p), 0);
}

}  // namespace
}  // namespace tulvo::server
