#include "host/lua/bridge/lua_api_docs.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace vorlan::lua {

namespace {

std::vector<const ApiClass*> SortedClasses(const ApiCatalog& catalog) {
  std::vector<const ApiClass*> sorted;
  for (const ApiClass& cls : catalog.classes()) sorted.push_back(&cls);
  std::sort(sorted.begin(), sorted.end(), [](const ApiClass* a, const ApiClass* b) { return a->name < b->name; });
  return sorted;
}

std::string ParamNames(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += (i ? ", a" : "a") + std::to_string(i + 1);
  return out;
}

std::string TypeList(const ApiCatalog& catalog, const std::vector<ApiType>& types, const char* none) {
  if (types.empty()) return none;
  std::string out;
  for (std::size_t i = 0; i < types.size(); ++i) out += (i ? ", " : "") + catalog.Spell(types[i]);
  return out;
}

std::string Anchor(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '.') continue;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// --- Markdown -------------------------------------------------------------------------------

// A type's text inside a table cell: "|" would end the cell and "<" open an HTML tag.
std::string Cell(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '|' || c == '<' || c == '>') out += '\\';
    out += c;
  }
  return out;
}

void MarkdownMember(std::ostringstream& out, const ApiCatalog& catalog, const ApiClass& cls, const ApiMember& m,
                    const ApiHistory* history) {
  const ApiHistoryEntry* entry = history ? history->Find(cls.name, m.name) : nullptr;
  const std::string since = " " + (entry ? entry->since : std::string("-")) + " |";
  const char* where = m.isStatic ? "static" : "instance";
  const std::string on = m.isStatic ? cls.name + "." : std::string("obj") + (m.kind == ApiKind::Operation ? ":" : ".");
  switch (m.kind) {
    case ApiKind::Operation:
      for (const ApiSignature& s : m.overloads) {
        out << "| `" << m.name << "` | operation | " << where << " | | `" << on << m.name << "("
            << ParamNames(s.params.size()) << ")` | " << Cell(TypeList(catalog, s.params, "-")) << " | "
            << Cell(TypeList(catalog, s.results, "-")) << " |" << since << "\n";
      }
      break;
    case ApiKind::Property:
      out << "| `" << m.name << "` | property | " << where << " | " << (m.readOnly ? "read-only" : "read-write")
          << " | `" << on << m.name << "` | - | " << Cell(catalog.Spell(m.type)) << " |" << since << "\n";
      break;
    case ApiKind::Event:
      out << "| `" << m.name << "` | event | " << where << " | | `" << on << m.name << ":Add(fn)`, `:Remove(fn)` | "
          << "fn(" << Cell(TypeList(catalog, m.eventParams, "")) << ") | - |" << since << "\n";
      break;
  }
}

// --- Lua language server stubs ---------------------------------------------------------------

void StubFunction(std::ostringstream& out, const ApiCatalog& catalog, const ApiClass& cls, const ApiMember& m) {
  const ApiSignature& first = m.overloads.front();
  for (std::size_t i = 0; i < first.params.size(); ++i) {
    out << "---@param a" << i + 1 << " " << catalog.Spell(first.params[i]) << "\n";
  }
  for (const ApiType& r : first.results) out << "---@return " << catalog.Spell(r) << "\n";
  for (std::size_t k = 1; k < m.overloads.size(); ++k) {
    const ApiSignature& s = m.overloads[k];
    out << "---@overload fun(";
    bool comma = false;
    if (!m.isStatic) {
      out << "self: " << cls.name;
      comma = true;
    }
    for (std::size_t i = 0; i < s.params.size(); ++i) {
      out << (comma ? ", " : "") << "a" << i + 1 << ": " << catalog.Spell(s.params[i]);
      comma = true;
    }
    out << ")";
    if (!s.results.empty()) out << ": " << TypeList(catalog, s.results, "");
    out << "\n";
  }
  out << "function " << cls.name << (m.isStatic ? "." : ":") << m.name << "(" << ParamNames(first.params.size())
      << ") end\n\n";
}

void StubClass(std::ostringstream& out, const ApiCatalog& catalog, const ApiClass& cls) {
  if (!cls.note.empty()) out << "--- " << cls.note << "\n";
  out << "---@class " << cls.name;
  if (cls.base) {
    const std::string base = catalog.NameOf(*cls.base);
    if (!base.empty()) out << " : " << base;
  }
  out << "\n";
  for (const ApiSignature& c : cls.constructors) {
    out << "---@overload fun(";
    for (std::size_t i = 0; i < c.params.size(); ++i) out << (i ? ", " : "") << "a" << i + 1 << ": " << catalog.Spell(c.params[i]);
    out << "): " << cls.name << "\n";
  }
  for (const ApiMember& m : cls.members) {
    if (m.kind == ApiKind::Property) {
      out << "---@field " << m.name << " " << catalog.Spell(m.type) << " " << (m.isStatic ? "static" : "instance")
          << ", " << (m.readOnly ? "read-only" : "read-write") << "\n";
    } else if (m.kind == ApiKind::Event) {
      out << "---@field " << m.name << " HostEvent event: fn(" << TypeList(catalog, m.eventParams, "") << ")\n";
    }
  }
  out << cls.name << " = {}\n\n";
  for (const ApiSignature& c : cls.constructors) {
    for (std::size_t i = 0; i < c.params.size(); ++i) out << "---@param a" << i + 1 << " " << catalog.Spell(c.params[i]) << "\n";
    out << "---@return " << cls.name << "\nfunction " << cls.name << ".New(" << ParamNames(c.params.size()) << ") end\n\n";
    break;  // one New; further constructors are overloads of the call above
  }
  for (const ApiMember& m : cls.members) {
    if (m.kind == ApiKind::Operation && !m.overloads.empty()) StubFunction(out, catalog, cls, m);
  }
}

void StubEnum(std::ostringstream& out, const ApiEnum& e) {
  out << "---@enum " << e.name << "\n" << e.name << " = {\n";
  for (const auto& [name, value] : e.entries) out << "  " << name << " = " << value << ",\n";
  out << "}\n\n";
}

}  // namespace

std::string ApiMarkdown(const ApiCatalog& catalog, const std::string& regenerate, const ApiHistory* history) {
  std::ostringstream out;
  const auto classes = SortedClasses(catalog);
  out << "# Lua API of the host\n\n"
      << "Generated from the host's registration list by `" << regenerate << "`; do not edit by hand.\n"
      << "Editor annotations generated from the same list: [lua/vorlan.d.lua](lua/vorlan.d.lua).\n\n"
      << "How a script spells things:\n\n"
      << "- A class named `A.B` is the table `B` inside the global table `A`; a name without a dot is a global.\n"
      << "- Static members are reached on the class table (`Class.Member`), instance members on objects the host\n"
      << "  hands over or a script creates (`obj:Operation(...)`, `obj.property`).\n"
      << "- A class with a constructor is created by `Class(...)` or `Class.New(...)` and owned by Lua.\n"
      << "- Overloads share one name; the first whose argument count and types match is called.\n"
      << "- Setting a read-only property raises an error. Events take Lua functions through `:Add(fn)` and\n"
      << "  `:Remove(fn)`.\n"
      << "- Types: `integer`, `number`, `boolean`, `string` (byte arrays are Lua strings), `function`, `table`,\n"
      << "  `any`, a class name (engine objects read as nil once destroyed); `T?` may be nil, `T[]` is a sequence.\n"
      << "  Parameters are named `a1`, `a2`, ... in order.\n"
      << "- \"since\" is the host version that added a member ([lua/api-history.txt](lua/api-history.txt)); a\n"
      << "  member is taken away only after a deprecation entry there (listed at the end of this page).\n\n"
      << "## Classes\n\n";
  for (const ApiClass* cls : classes) out << "- [`" << cls->name << "`](#" << Anchor(cls->name) << ")\n";
  out << "\n";
  for (const ApiClass* cls : classes) {
    out << "## " << cls->name << "\n\n";
    if (cls->base) out << "Base: `" << catalog.NameOf(*cls->base) << "`.\n\n";
    if (!cls->note.empty()) out << cls->note << "\n\n";
    for (const ApiSignature& c : cls->constructors) {
      out << "Constructor: `" << cls->name << "(" << ParamNames(c.params.size()) << ")` with ("
          << TypeList(catalog, c.params, "") << ").\n\n";
    }
    if (!cls->members.empty()) {
      out << "| member | kind | static/instance | access | as a script writes it | parameters | results | since |\n"
          << "|---|---|---|---|---|---|---|---|\n";
      for (const ApiMember& m : cls->members) MarkdownMember(out, catalog, *cls, m, history);
      out << "\n";
    }
  }
  if (!catalog.enums().empty()) {
    std::vector<const ApiEnum*> enums;
    for (const ApiEnum& e : catalog.enums()) enums.push_back(&e);
    std::sort(enums.begin(), enums.end(), [](const ApiEnum* a, const ApiEnum* b) { return a->name < b->name; });
    out << "## Enumerations\n\n| table | entries |\n|---|---|\n";
    for (const ApiEnum* e : enums) {
      out << "| `" << e->name << "` | ";
      for (std::size_t i = 0; i < e->entries.size(); ++i) {
        out << (i ? ", " : "") << "`" << e->entries[i].first << "` = " << e->entries[i].second;
      }
      out << " |\n";
    }
  }
  if (history) {
    bool any = false;
    for (const auto& [key, entry] : history->entries()) {
      if (entry.deprecatedIn.empty()) continue;
      if (!any) out << "\n## Deprecated\n\n| member | since | deprecated in | note |\n|---|---|---|---|\n";
      any = true;
      out << "| `" << key.first << "." << key.second << "` | " << entry.since << " | " << entry.deprecatedIn << " | "
          << Cell(entry.note) << " |\n";
    }
  }
  return out.str();
}

std::string ApiLuaStubs(const ApiCatalog& catalog, const std::string& regenerate) {
  std::ostringstream out;
  out << "---@meta\n"
      << "-- Annotations of the host classes scripts can reach, for the Lua language server.\n"
      << "-- Generated from the host's registration list by `" << regenerate << "`; do not edit by hand.\n\n"
      << "---@class HostEvent\nlocal HostEvent = {}\n---@param fn function\nfunction HostEvent:Add(fn) end\n"
      << "---@param fn function\nfunction HostEvent:Remove(fn) end\n\n";
  // Every table path in name order, so that a table is defined before the tables inside it.
  std::set<std::string> namespaces;
  auto addPrefixes = [&](const std::string& name) {
    for (std::size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1)) {
      namespaces.insert(name.substr(0, dot));
    }
  };
  for (const ApiClass& cls : catalog.classes()) addPrefixes(cls.name);
  for (const ApiEnum& e : catalog.enums()) addPrefixes(e.name);
  std::set<std::string> paths(namespaces);
  for (const ApiClass& cls : catalog.classes()) paths.insert(cls.name);
  for (const ApiEnum& e : catalog.enums()) paths.insert(e.name);
  for (const std::string& path : paths) {
    if (const ApiClass* cls = catalog.Find(path)) {
      StubClass(out, catalog, *cls);
      continue;
    }
    auto e = std::find_if(catalog.enums().begin(), catalog.enums().end(), [&](const ApiEnum& x) { return x.name == path; });
    if (e != catalog.enums().end()) {
      StubEnum(out, *e);
    } else {
      out << path << " = {}\n\n";
    }
  }
  return out.str();
}

}  // namespace vorlan::lua
