#pragma once
// The published history of the script API: for every member (and enumeration entry) a script
// could ever reach, the host version that added it and, once it is gone, the version that
// deprecated it with a note. A member may leave the registration list only with a deprecation
// entry, so scripts written against the documents keep working or learn why not.
//
// Text form, one entry a line, fields separated by a tab:
//   <class or enumeration> <member> <since>
//   <class or enumeration> <member> <since> <deprecated in> <note>
// Lines starting with '#' and blank lines are comments.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/lua/bridge/lua_catalog.h"

namespace vorlan::lua {

struct ApiHistoryEntry {
  std::string since;
  std::string deprecatedIn;  // empty while the member is published
  std::string note;
};

class ApiHistory {
 public:
  using Key = std::pair<std::string, std::string>;  // class, member

  // False with *error naming the line when the text is not a history.
  static bool Parse(std::string_view text, ApiHistory* out, std::string* error);
  std::string Format() const;

  // Records every member of the catalog that has no entry yet as added in `version`.
  void AddMissing(const ApiCatalog& catalog, std::string_view version);
  // "Class.member" of every published (not deprecated) entry the catalog no longer has.
  std::vector<std::string> Vanished(const ApiCatalog& catalog) const;
  // "Class.member" of every catalog member without an entry.
  std::vector<std::string> Unrecorded(const ApiCatalog& catalog) const;

  const ApiHistoryEntry* Find(std::string_view cls, std::string_view member) const;
  const std::map<Key, ApiHistoryEntry>& entries() const { return entries_; }
  void Set(Key key, ApiHistoryEntry entry) { entries_[std::move(key)] = std::move(entry); }

 private:
  std::map<Key, ApiHistoryEntry> entries_;
};

// Every (class, member) and (enumeration, entry) the catalog registers.
std::vector<ApiHistory::Key> CatalogKeys(const ApiCatalog& catalog);

}  // namespace vorlan::lua
