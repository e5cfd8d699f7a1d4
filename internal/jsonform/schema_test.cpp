/*
 * Runs schemaOf over small records made for the purpose and checks the shapes it returns: key
 * order, JSON types, omission flags, the order records are listed in, and the refusal of a shared
 * name. One expected text covers the whole walk from Root, so a change to its field table, or to
 * those of Leaf or Node, must be matched there.
 */
#include "internal/jsonform/schema.h"

#include <gtest/gtest.h>

namespace tulvo::jsonform {
namespace {

struct Leaf {
  double v = 0;
  std::string ease;
  static constexpr auto fields() {
    return std::tuple{field("v", &Leaf::v), omitEmpty("ease", &Leaf::ease)};
  }
};

// Holds itself through a list, so the walk must stop at records already met.
struct Node {
  std::string id;
  // A std::vector member may name Node while Node is still incomplete.
  std::vector<Node> kids;
  static constexpr auto fields() {
    return std::tuple{field("id", &Node::id), omitEmpty("kids", &Node::kids)};
  }
};

struct Root {
  int64_t len = 0;
  bool off = false;
  // Same C++ type as pan but written with field, so it keeps its nullable wrapper; omitEmpty
  // strips pan's down to number.
  std::optional<double> gain;
  std::optional<double> pan;
  Indirect<Leaf> one;
  Leaf plain;
  // Only a field's outermost nullable is ever stripped, so the one inside this list stays.
  std::vector<std::optional<int64_t>> route;
  std::array<double, 3> lift{};
  std::map<std::string, std::vector<Leaf>> anim;
  nlohmann::json any;
  Node tree;
  static constexpr auto fields() {
    return std::tuple{field("len", &Root::len),       omitEmpty("off", &Root::off),
                      field("gain", &Root::gain),     omitEmpty("pan", &Root::pan),
                      omitEmpty("one", &Root::one),   field("plain", &Root::plain),
                      field("route", &Root::route),   omitEmpty("lift", &Root::lift),
                      omitEmpty("anim", &Root::anim), omitEmpty("any", &Root::any),
                      field("tree", &Root::tree)};
  }
};

TEST(Schema, WalksFieldTablesInOrderWithTypesAndOmissions) {
  Schema s = schemaOf<Root>();
  // Root comes first because a record is placed before its fields are walked; Leaf follows from
  // "one" and Node from "tree". A false omit_empty is itself left out, so "len" shows none.
  EXPECT_EQ(layOut(toJSON(s)), R"({
 "records": [
  {
   "name": "Root",
   "fields": [
    {
     "key": "len",
     "type": "integer"
    },
    {
     "key": "off",
     "type": "boolean",
     "omit_empty": true
    },
    {
     "key": "gain",
     "type": {
      "nullable": "number"
     }
    },
    {
     "key": "pan",
     "type": "number",
     "omit_empty": true
    },
    {
     "key": "one",
     "type": {
      "record": "Leaf"
     },
     "omit_empty": true
    },
    {
     "key": "plain",
     "type": {
      "record": "Leaf"
     }
    },
    {
     "key": "route",
     "type": {
      "list": {
       "nullable": "integer"
      }
     }
    },
    {
     "key": "lift",
     "type": {
      "list": "number",
      "size": 3
     },
     "omit_empty": true
    },
    {
     "key": "anim",
     "type": {
      "map": {
       "list": {
        "record": "Leaf"
       }
      }
     },
     "omit_empty": true
    },
    {
     "key": "any",
     "type": "any",
     "omit_empty": true
    },
    {
     "key": "tree",
     "type": {
      "record": "Node"
     }
    }
   ]
  },
  {
   "name": "Leaf",
   "fields": [
    {
     "key": "v",
     "type": "number"
    },
    {
     "key": "ease",
     "type": "string",
     "omit_empty": true
    }
   ]
  },
  {
   "name": "Node",
   "fields": [
    {
     "key": "id",
     "type": "string"
    },
    {
     "key": "kids",
     "type": {
      "list": {
       "record": "Node"
      }
     },
     "omit_empty": true
    }
   ]
  }
 ]
})");
}

TEST(Schema, ListsEachRecordOnceAcrossRoots) {
  Schema s = schemaOf<Leaf, Root, Node>();
  std::vector<std::string> names;
  for (const RecordShape& r : s.records) names.push_back(r.name);
  // Leaf leads as the first root. Root then meets Leaf again without adding it, and reaches Node
  // through tree, so the third root adds nothing.
  EXPECT_EQ(names, (std::vector<std::string>{"Leaf", "Root", "Node"}));
  ASSERT_NE(s.find("Node"), nullptr);
  EXPECT_EQ(s.find("Node")->fields_.size(), 2u);
  EXPECT_EQ(s.find("Other"), nullptr);
}

namespace other {
// Names drop everything up to the last "::", so this type and the outer Leaf both become "Leaf".
struct Leaf {
  std::string text;
  static constexpr auto fields() { return std::tuple{field("text", &Leaf::text)}; }
};
}  // namespace other

TEST(Schema, RefusesTwoRecordsOfOneName) {
  // The inner parentheses keep the macro from splitting its argument at the template's comma.
  EXPECT_THROW((schemaOf<Root, other::Leaf>()), std::logic_error);
}

}  // namespace
}  // namespace tulvo::jsonform
