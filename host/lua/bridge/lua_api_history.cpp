/*
 * Parses, writes and compares the record of which version added or deprecated each script-visible
 * name. Parse fills the map of entries and Format writes it back in key order. CatalogKeys
 * flattens a catalog into the same class and member pairs, which AddMissing, Vanished and
 * Unrecorded hold against that map to add new entries or report differences in either direction.
 */
#include "host/lua/bridge/lua_api_history.h"

#include <set>
#include <sstream>

namespace vorlan::lua {

namespace {

// Empty fields are kept, so three fields followed by a trailing tab count as four, which Parse
// rejects. The returned views point into the caller's text.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

}  // namespace

std::vector<ApiHistory::Key> CatalogKeys(const ApiCatalog& catalog) {
  std::vector<ApiHistory::Key> keys;
  for (const ApiClass& cls : catalog.classes()) {
    for (const ApiMember& m : cls.members) keys.emplace_back(cls.name, m.name);
    // Constructors share the single key New, however many overloads there are.
    if (!cls.constructors.empty()) keys.emplace_back(cls.name, "New");
  }
  for (const ApiEnum& e : catalog.enums())
    for (const auto& entry : e.entries) keys.emplace_back(e.name, entry.first);
  return keys;
}

bool ApiHistory::Parse(std::string_view text, ApiHistory* out, std::string* error) {
  // Filled aside and moved to *out only at the end, so a failed parse leaves the caller's history
  // as it was.
  ApiHistory history;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string_view> f = SplitTabs(line);
    if ((f.size() != 3 && f.size() != 5) || f[0].empty() || f[1].empty() || f[2].empty() ||
        (f.size() == 5 && f[3].empty())) {
      if (error) *error = "line " + std::to_string(lineNumber) + ": expected class, member, since[, deprecated in, note]";
      return false;
    }
    ApiHistoryEntry entry{std::string(f[2]), f.size() == 5 ? std::string(f[3]) : "", f.size() == 5 ? std::string(f[4]) : ""};
    if (!history.entries_.emplace(Key(f[0], f[1]), std::move(entry)).second) {
      if (error) *error = "line " + std::to_string(lineNumber) + ": " + std::string(f[0]) + "." + std::string(f[1]) + " twice";
      return false;
    }
  }
  *out = std::move(history);
  return true;
}

std::string ApiHistory::Format() const {
  std::ostringstream out;
  out << "# The published script API: class or enumeration, member, the host version that added it,\n"
      << "# and for a member taken away the version that deprecated it and why (tab-separated).\n"
      << "# New members are added by the API docs command; a member leaves the registration list only\n"
      << "# with a deprecation entry written here by hand.\n";
  for (const auto& [key, entry] : entries_) {
    out << key.first << '\t' << key.second << '\t' << entry.since;
    // The last two fields go out together, giving the three or five fields Parse accepts; a note
    // without a deprecation version isn't written.
    if (!entry.deprecatedIn.empty()) out << '\t' << entry.deprecatedIn << '\t' << entry.note;
    out << '\n';
  }
  return out.str();
}

void ApiHistory::AddMissing(const ApiCatalog& catalog, std::string_view version) {
  // try_emplace leaves an existing entry alone, so its since version and any deprecation survive
  // later runs.
  for (ApiHistory::Key& key : CatalogKeys(catalog)) entries_.try_emplace(std::move(key), ApiHistoryEntry{std::string(version), "", ""});
}

std::vector<std::string> ApiHistory::Vanished(const ApiCatalog& catalog) const {
  const std::vector<Key> keys = CatalogKeys(catalog);
  const std::set<Key> registered(keys.begin(), keys.end());
  std::vector<std::string> gone;
  for (const auto& [key, entry] : entries_)
    if (entry.deprecatedIn.empty() && !registered.count(key)) gone.push_back(key.first + "." + key.second);
  return gone;
}

std::vector<std::string> ApiHistory::Unrecorded(const ApiCatalog& catalog) const {
  std::vector<std::string> missing;
  // A deprecated entry still counts as recorded, so a member registered again under that key isn't
  // listed.
  for (const Key& key : CatalogKeys(catalog))
    if (!entries_.count(key)) missing.push_back(key.first + "." + key.second);
  return missing;
}

const ApiHistoryEntry* ApiHistory::Find(std::string_view cls, std::string_view member) const {
  auto it = entries_.find(Key(cls, member));
  return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace vorlan::lua
