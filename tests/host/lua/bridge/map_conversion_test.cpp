// Maps cross as Lua tables keyed by their keys, in both directions.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/lua/bridge/bridge.h"

namespace {

using vorlan::lua::LuaEnv;
using Table = std::vector<std::pair<std::string, std::vector<std::string>>>;

// One field for each container shape under test. Table is a vector of pairs, not a map, so it
// shows that a keyed Lua table can fill a plain sequence too.
struct Settings {
  std::map<std::string, int> counts;
  std::unordered_map<std::string, std::string> names;
  Table lists;
};

class MapConversionTest : public ::testing::Test {
 protected:
  // The global holds a pointer to the fixture's settings, so a Lua assignment such as
  // settings.counts = {...} changes the C++ field that the test reads next.
  void SetUp() override {
    env.Class<Settings>("Settings")
        .Field<&Settings::counts>("counts")
        .Field<&Settings::names>("names")
        .Field<&Settings::lists>("lists");
    env.SetGlobal("settings", &settings);
  }
  bool Holds(const char* code) { return env.Load(code, "=test").Call<bool>(); }
  LuaEnv env;
  Settings settings;
};

TEST_F(MapConversionTest, MapsRoundTripThroughTables) {
  settings.counts = {{"a", 1}, {"b", 2}};
  settings.names = {{"content-type", "text/plain"}};
  settings.lists = {{"BL", {"http://x", "http://y"}}, {"DA", {}}};
  // The nested next calls walk the table: the first two yield its two keys in whatever order, and
  // the third yields nil, which proves there is no extra entry.
  EXPECT_TRUE(Holds("local c = settings.counts; return c.a == 1 and c.b == 2 and next(c, next(c, next(c))) == nil"));
  EXPECT_TRUE(Holds("return settings.names['content-type'] == 'text/plain'"));
  EXPECT_TRUE(Holds("local l = settings.lists; return #l.BL == 2 and l.BL[2] == 'http://y' and #l.DA == 0"));

  // A nil value in a table constructor stores nothing, so key 5 does not reach the conversion.
  // Assignment replaces the old map instead of merging: a and b are gone and z remains.
  env.DoString("settings.counts = {z = 26, [5] = nil}; settings.names = {}; "
               "settings.lists = {ZZ = {'z'}, AA = {'a1', 'a2'}, MM = {}}",
               "=test");
  EXPECT_EQ(settings.counts, (std::map<std::string, int>{{"z", 26}}));
  EXPECT_TRUE(settings.names.empty());
  // A vector of pairs reads back in key order (a Lua table has none of its own).
  EXPECT_EQ(settings.lists, (Table{{"AA", {"a1", "a2"}}, {"MM", {}}, {"ZZ", {"z"}}}));
  // The map is already empty here, so this step shows that assigning nil is accepted without an
  // error.
  env.DoString("settings.names = nil", "=test");
  EXPECT_TRUE(settings.names.empty());
}

TEST_F(MapConversionTest, TablesOfTheWrongKindAreRefusedAndLeaveTheValue) {
  settings.counts = {{"kept", 1}};
  const char* refused[] = {
      "settings.counts = 5",
      "settings.counts = {a = 'many'}",
      "settings.counts = {a = 1, [true] = 2}",
      "settings.counts = {a = 1.5}",
      "settings.lists = {BL = 'http://x'}",
      "settings.lists = {BL = {{}}}",
  };
  for (const char* code : refused) {
    // pcall turns the raised error into false, its first result. The case {a = 1, [true] = 2}
    // mixes a good entry with a bad key, so the unchanged counts also rule out a half-filled map.
    EXPECT_FALSE(env.Load(std::string("return pcall(function() ") + code + " end)", "=test").Call<bool>()) << code;
    EXPECT_EQ(settings.counts, (std::map<std::string, int>{{"kept", 1}})) << code;
  }
  // A number key of a text map reads as its text, as a number argument does.
  env.DoString("settings.names = {[7] = 'seven'}", "=test");
  EXPECT_EQ(settings.names.at("7"), "seven");
}

TEST(MapConversionDocs, MapsAreDescribedAsKeyedTables) {
  using vorlan::lua::detail::DescribeType;
  EXPECT_EQ(DescribeType<Table>().lua, "table<string, string[]>");
  EXPECT_EQ((DescribeType<std::unordered_map<std::string, std::string>>().lua), "table<string, string>");
  EXPECT_EQ((DescribeType<std::map<int, double>>().lua), "table<integer, number>");
}

}  // namespace
