// The committed Lua API documents are what the registration list generates, and the list puts
// before scripts what the host promises and none of the engine's fixed callbacks.
#include <gtest/gtest.h>

#include <set>

#include "apps/vorlan-host/lua_api_docs.h"
#include "engine/core/file_util.h"
#include "host/lua/bridge/bridge.h"
#include "host/lua/bridge/lua_api_docs.h"

namespace {

// Compares the committed Lua API documents and member history with what the registration list
// yields now. Committed reads a file below the source directory and, after recording a failure,
// hands on empty text; CommittedHistory parses the history from it. The tests build a fresh
// catalog and set it against the documents, the history and fixed lists of names, while one uses a
// small made-up catalog to exercise the history rules. The generated stubs are also run in a bare
// Lua state.
std::string Committed(const char* relative) {
  std::optional<std::string> text = engine::ReadFile(std::filesystem::path(VORLAN_SOURCE_DIR) / relative);
  EXPECT_TRUE(text.has_value()) << relative;
  return text.value_or("");
}

vorlan::lua::ApiHistory CommittedHistory() {
  vorlan::lua::ApiHistory history;
  std::string error;
  // A parse failure is recorded with its error text but does not stop the calling test, which goes
  // on with whatever history holds.
  EXPECT_TRUE(vorlan::lua::ApiHistory::Parse(Committed("docs/lua/api-history.txt"), &history, &error)) << error;
  return history;
}

TEST(LuaApiDocsTest, CommittedDocumentsMatchTheRegistrationList) {
  const vorlan::lua::ApiCatalog catalog = vorlan::CatalogOfRegistrationList();
  const vorlan::lua::ApiHistory history = CommittedHistory();
  // Comparing inside EXPECT_TRUE keeps both full documents out of the failure output. The history
  // goes into the Markdown page only; the stubs below are generated without it.
  EXPECT_TRUE(Committed("docs/lua-api.md") == vorlan::lua::ApiMarkdown(catalog, vorlan::kLuaApiDocsCommand, &history))
      << "docs/lua-api.md is stale; regenerate it with " << vorlan::kLuaApiDocsCommand;
  EXPECT_TRUE(Committed("docs/lua/vorlan.d.lua") == vorlan::lua::ApiLuaStubs(catalog, vorlan::kLuaApiDocsCommand))
      << "docs/lua/vorlan.d.lua is stale; regenerate it with " << vorlan::kLuaApiDocsCommand;
}

// Scripts keep working across host versions: every member ever published is still registered
// unless the history deprecates it, and every registered member has its "since" version.
TEST(LuaApiDocsTest, NoMemberDisappearsWithoutADeprecationEntry) {
  const vorlan::lua::ApiCatalog catalog = vorlan::CatalogOfRegistrationList();
  const vorlan::lua::ApiHistory history = CommittedHistory();
  // The two loops look in opposite directions: names in the history that the catalog lacks, then
  // names in the catalog that the history lacks. Each name is reported, so one run shows the full
  // list.
  for (const std::string& name : history.Vanished(catalog))
    ADD_FAILURE() << name << " left the registration list without a deprecation entry in docs/lua/api-history.txt";
  for (const std::string& name : history.Unrecorded(catalog))
    ADD_FAILURE() << name << " has no entry in docs/lua/api-history.txt; regenerate with " << vorlan::kLuaApiDocsCommand;
}

TEST(LuaApiDocsTest, HistoryNamesVanishedMembersAndKeepsDeprecatedOnes) {
  vorlan::lua::ApiCatalog catalog;
  vorlan::lua::ApiClass& cls = catalog.ClassEntry("Demo", typeid(int));
  // Kept is the only registered member, so Gone and Old in the history below have no counterpart
  // in the catalog.
  catalog.AddMember(cls, vorlan::lua::ApiMember{"Kept", vorlan::lua::ApiKind::Operation, true, false, {}, {}, {}});
  vorlan::lua::ApiHistory history;
  std::string error;
  // Fields are separated by tabs: class, member and since version, then for a deprecated member
  // the deprecation version and a note.
  ASSERT_TRUE(vorlan::lua::ApiHistory::Parse("# comment\nDemo\tKept\t1.0\nDemo\tGone\t1.0\n"
                                             "Demo\tOld\t0.9\t1.1\tuse Kept\n",
                                             &history, &error))
      << error;
  // Old is absent from the catalog too, but its deprecation at 1.1 excuses it, which leaves only
  // Gone.
  EXPECT_EQ(history.Vanished(catalog), std::vector<std::string>{"Demo.Gone"});
  // Kept already has an entry, so adding the missing ones at 2.0 must leave its since version at
  // 1.0.
  history.AddMissing(catalog, "2.0");
  EXPECT_EQ(history.Find("Demo", "Kept")->since, "1.0");
  vorlan::lua::ApiHistory again;
  // Formatting and parsing again must lose nothing: the note of Old is the last field of its line
  // and has to survive.
  ASSERT_TRUE(vorlan::lua::ApiHistory::Parse(history.Format(), &again, &error)) << error;
  EXPECT_EQ(again.Find("Demo", "Old")->note, "use Kept");
  const std::string page = vorlan::lua::ApiMarkdown(catalog, "regen", &history);
  EXPECT_NE(page.find("| `Demo.Old` | 0.9 | 1.1 | use Kept |"), std::string::npos) << page;
  // Three lines to refuse: one with no since version, one with a deprecation version but no note,
  // and the same member twice. The history is only a target for the parser here, as nothing reads
  // it afterwards.
  for (const char* bad : {"Demo\tKept\n", "Demo\tKept\t1.0\t1.1\n", "Demo\tKept\t1.0\nDemo\tKept\t1.0\n"})
    EXPECT_FALSE(vorlan::lua::ApiHistory::Parse(bad, &history, &error)) << bad;
}

// The annotations are Lua: they load and run in a fresh state and define the class tables.
TEST(LuaApiDocsTest, AnnotationStubsAreLuaThatDefinesEveryClass) {
  const vorlan::lua::ApiCatalog catalog = vorlan::CatalogOfRegistrationList();
  // No host class is registered in this state, so a table found below can only come from the stubs
  // or Lua's standard libraries.
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  const std::string stubs = vorlan::lua::ApiLuaStubs(catalog, vorlan::kLuaApiDocsCommand);
  ASSERT_EQ(luaL_loadbuffer(L, stubs.data(), stubs.size(), "stubs"), LUA_OK) << lua_tostring(L, -1);
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), LUA_OK) << lua_tostring(L, -1);
  for (const vorlan::lua::ApiClass& cls : catalog.classes()) {
    // The name is pasted in as an expression, so a dotted one such as Engine.Time also needs its
    // parent table; if that were nil, the probe itself would fail.
    const std::string probe = "return type(" + cls.name + ")";
    ASSERT_EQ(luaL_dostring(L, probe.c_str()), LUA_OK) << cls.name;
    EXPECT_STREQ(lua_tostring(L, -1), "table") << cls.name;
    // Each probe leaves one result on the stack; it is popped only after the comparison, since the
    // string pointer is sure to be valid only while the value is there.
    lua_pop(L, 1);
  }
  lua_close(L);
}

TEST(LuaApiDocsTest, TheListHasTheHostClassesAndHidesEngineCallbacks) {
  const vorlan::lua::ApiCatalog catalog = vorlan::CatalogOfRegistrationList();
  for (const char* name : {"AddressableLoader", "ApplicationManager", "CDNLoader", "Crypt", "CurrencyCrypt", "DebugInfo",
                           "DownloadManager", "LuaEnvironmentThread", "LuaEventTrigger", "LuaManager", "PathHelper",
                           "ProjectConfig", "Tarrow.PlatformInterface", "TimeStamp", "Engine.SceneManager",
                           "Engine.PlayerPrefs", "Engine.Time", "Engine.Screen", "Engine.Application", "Engine.Log"}) {
    EXPECT_NE(catalog.Find(name), nullptr) << name;
  }
  // Names are matched exactly across all classes, apart from the operations excepted in the loop;
  // a new class with an ordinary method called Start or Update would fail here until it is
  // excepted too.
  const std::set<std::string> callbacks = {"Awake", "Start", "Update", "LateUpdate", "FixedUpdate", "OnEnable",
                                           "OnDisable", "OnDestroy", "OnApplicationQuit", "OnSingletonAwake"};
  for (const vorlan::lua::ApiClass& cls : catalog.classes()) {
    for (const vorlan::lua::ApiMember& m : cls.members) {
      // The install referrer and the stopwatch are plain objects whose Start() is an operation,
      // not a callback.
      if ((cls.name == "Tarrow.InstallReferrerClient" || cls.name == "Engine.Stopwatch") && m.name == "Start") continue;
      // So is a Bezier configuration, whose Update(dt) advances that one move.
      if (cls.name == "BezierConfig" && m.name == "Update") continue;
      EXPECT_EQ(callbacks.count(m.name), 0u) << cls.name << "." << m.name;
    }
  }
}

}  // namespace
