// The contract between the host and the Lua content: the host classes scripts reach, and for
// the central ones exactly which members (tests/apps/vorlan-host/host_api_contract.txt). A
// missing or an extra member fails with its name.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "apps/vorlan-host/host_app.h"
#include "apps/vorlan-host/lua_api_docs.h"
#include "engine/core/file_util.h"
#include "host/lua/bridge/bridge.h"

namespace {

// Reads a text contract of script classes and holds the catalog built from the registration list
// against it. ReadContract parses the file into Contract; the first test works out the wanted
// member names of each listed class and reports differences in both directions, so a missing and
// an extra member both fail. The second test applies the registrations to a live Lua environment
// and runs short snippets there, then looks up one class in the catalog to check an overload
// count.
struct Contract {
  std::vector<std::string> classes;                 // in file order
  std::map<std::string, std::set<std::string>> members;  // classes checked member by member
  // Filled from sign lines: "Foo + Bar" puts Bar in added["Foo"], "Foo - Bar" in withheld["Foo"].
  // They only matter for a class that also has a member list.
  std::map<std::string, std::set<std::string>> added, withheld;
};

std::string Trim(std::string s) {
  // Once a character other than space or tab is found, find_last_not_of must find one too, so the
  // length below cannot wrap.
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

Contract ReadContract() {
  Contract c;
  const auto text = engine::ReadFile(VORLAN_SOURCE_DIR "/tests/apps/vorlan-host/host_api_contract.txt");
  EXPECT_TRUE(text.has_value());
  std::istringstream in(text.value_or(""));
  std::string line;
  while (std::getline(in, line)) {
    // Without a '#', find gives npos and substr keeps the whole line; a line that is only a
    // comment becomes empty and is skipped.
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    // The colon is tested before the signs, so "Foo: A, B" is a class line whatever follows the
    // colon.
    if (const auto colon = line.find(':'); colon != std::string::npos) {
      const std::string cls = Trim(line.substr(0, colon));
      const std::string rest = Trim(line.substr(colon + 1));
      c.classes.push_back(cls);
      // With "*" the class gets no entry in members, and the test then checks only that it is
      // registered.
      if (rest == "*") continue;
      // This creates the entry even when nothing follows the colon; the empty set then means that
      // every registered member is one too many.
      std::set<std::string>& names = c.members[cls];
      std::istringstream list(rest);
      std::string name;
      while (std::getline(list, name, ',')) names.insert(Trim(name));
    } else if (const auto sign = line.find_first_of("+-"); sign != std::string::npos) {
      const std::string cls = Trim(line.substr(0, sign));
      (line[sign] == '+' ? c.added : c.withheld)[cls].insert(Trim(line.substr(sign + 1)));
    } else {
      ADD_FAILURE() << "not a contract line: " << line;
    }
  }
  return c;
}

TEST(HostApiContractTest, EveryListedClassIsRegisteredWithExactlyItsMembers) {
  const vorlan::lua::ApiCatalog catalog = vorlan::CatalogOfRegistrationList();
  const Contract contract = ReadContract();
  // ReadContract carries on with empty text when the file cannot be read; without this floor the
  // loop would have nothing to check.
  ASSERT_GT(contract.classes.size(), 70u);
  for (const std::string& cls : contract.classes) {
    const vorlan::lua::ApiClass* entry = catalog.Find(cls);
    if (!entry) {
      ADD_FAILURE() << cls << " is not registered for scripts";
      continue;
    }
    auto expected = contract.members.find(cls);
    if (expected == contract.members.end()) continue;
    std::set<std::string> want = expected->second;
    if (auto a = contract.added.find(cls); a != contract.added.end()) want.insert(a->second.begin(), a->second.end());
    // Withheld names are erased after the added ones go in, so a name in both ends up unwanted.
    if (auto w = contract.withheld.find(cls); w != contract.withheld.end())
      for (const std::string& name : w->second) want.erase(name);
    std::set<std::string> have;
    for (const vorlan::lua::ApiMember& m : entry->members) have.insert(m.name);
    for (const std::string& name : want)
      if (!have.count(name)) ADD_FAILURE() << cls << "." << name << " is missing";
    for (const std::string& name : have)
      if (!want.count(name)) ADD_FAILURE() << cls << "." << name << " is registered beyond the contract";
  }
}

// What a script may not do with the central classes: set LuaManager.Instance, or call a host
// component's per-frame or destruction callbacks.
TEST(HostApiContractTest, ScriptsCannotReplaceTheManagerOrCallEngineCallbacks) {
  vorlan::lua::LuaEnv env;
  for (const auto& registration : vorlan::LuaRegistrationList()) registration(env);
  // True only when the snippet raises a LuaError; another exception type would escape the lambda.
  auto fails = [&](const std::string& code) {
    try {
      env.DoString(code, "=contract");
    } catch (const vorlan::lua::LuaError&) {
      return true;
    }
    return false;
  };
  EXPECT_TRUE(fails("LuaManager.Instance = nil"));
  for (const char* callback : {"Update", "LateUpdate", "FixedUpdate", "OnDestroy", "Awake", "OnEnable"}) {
    // The assert raises when the callback is visible to scripts, so a snippet that does not fail
    // proves the member is nil.
    const std::string probe = std::string("assert(LuaManager.") + callback + " == nil)";
    EXPECT_FALSE(fails(probe)) << callback;
  }
  const vorlan::lua::ApiCatalog catalog = vorlan::CatalogOfRegistrationList();
  const vorlan::lua::ApiClass* net = catalog.Find("NetLibManager");
  ASSERT_NE(net, nullptr);
  for (const vorlan::lua::ApiMember& m : net->members) {
    if (m.name == "CreateGeneralHttpRequest") {
      EXPECT_EQ(m.overloads.size(), 2u);
    }
  }
}

}  // namespace
