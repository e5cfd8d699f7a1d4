/*
 * Checks title matching and permission requests against the real tool table, so renaming a tool,
 * retitling it or changing whether it asks means changing these cases too.
 */
#include "internal/server/agent/tools/editor_tool.h"

#include <gtest/gtest.h>

namespace tulvo::tools {
namespace {

TEST(EditorToolNamed, ThePrefixesTheMarkAndTheTitleNameATool) {
  struct Case {
    std::string title;
    std::string want;  // the tool's name; empty for none
  } cases[] = {
      {"mcp__editor__inspect", "inspect"},
      {"  MCP__Editor__Edit \nmore lines", "edit"},
      {"editor:look", "look"},
      {"editor__ keep", "keep"},
      {"import (editor)", "import"},
      {"mcp__editor__deliver (editor)", ""},  // the mark wins, and names what the prefix left
      {"Read the project", "inspect"},
      {"change PROJECT settings", "settings"},
      {"inspect", ""},  // a bare name is anyone's
      {"mcp__other__inspect", ""},
      {"mcp__editor__nothing", ""},
      {"mcp__editor__Read the project", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    const Tool* t = EditorToolNamed(c.title);
    // A null tool reads as the empty string, so one column covers both a name and no match.
    EXPECT_EQ(t ? t->Name : "", c.want) << c.title;
    EXPECT_EQ(EditorTool(c.title), !c.want.empty()) << c.title;
  }
}

TEST(ToolAsked, OnlyRequestsOfNoKindOrOtherAreTheEditors) {
  auto asked = ToolAsked("mcp__editor__import", "");
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->Name, "import");
  // Asks is true only when the tool also has a Run, so this needs import to have its handler set.
  EXPECT_TRUE(asked->Asks) << "its call asks the artist on its own card";
  EXPECT_EQ(asked->Title, "Bring in media") << "the card reads the tool's title, not its name";
  auto inspect = ToolAsked("mcp__editor__inspect", "other");
  ASSERT_TRUE(inspect);
  EXPECT_FALSE(inspect->Asks);
  // The kind alone turns this down, though the title names a tool. The last case passes the kind
  // check and fails on its title.
  EXPECT_FALSE(ToolAsked("mcp__editor__edit", "edit"));
  EXPECT_FALSE(ToolAsked("Bash", "execute"));
  EXPECT_FALSE(ToolAsked("bash", ""));
}

}  // namespace
}  // namespace tulvo::tools
