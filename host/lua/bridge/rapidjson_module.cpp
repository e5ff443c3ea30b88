/*
 * Turns JSON text into Lua values and Lua values into JSON text, and offers both to Lua as a
 * module. Decoding feeds RapidJSON's SAX reader into a handler that keeps half-built containers on
 * the Lua stack and stores each value once it is complete. Encoding walks the value recursively
 * and drives a RapidJSON writer. Both directions share two registry metatables that mark a table
 * as array or object; OpenRapidJson creates them before it hands out the functions that rely on
 * them. Bad JSON text makes decode return nil and a message, while a value that cannot be encoded
 * throws.
 */
#include "host/lua/bridge/rapidjson_module.h"

#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/lua/bridge/lua_env.h"

namespace vorlan::lua {

namespace {

constexpr const char* kArrayMark = "vorlan.json.array";
constexpr const char* kObjectMark = "vorlan.json.object";
// Nesting accepted both ways, so whatever decode gives encodes again.
constexpr std::size_t kMaxDepth = 1000;
// A marked array is written up to its highest integer key, holes as null; one whose highest key
// is above kSparseSafe and more than kSparseRatio times its element count is refused, so a
// single large key cannot make gigabytes of nulls.
constexpr lua_Integer kSparseSafe = 10;
constexpr lua_Integer kSparseRatio = 2;

// Any metatable the table had is replaced. The mark must already be in the registry:
// luaL_getmetatable would otherwise push nil, and lua_setmetatable would then leave the table
// unmarked.
void MarkTable(lua_State* L, int index, const char* mark) {
  index = lua_absindex(L, index);
  luaL_getmetatable(L, mark);
  lua_setmetatable(L, index);
}

// SAX handler that builds Lua values directly on the stack.
class DecodeHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DecodeHandler> {
 public:
  explicit DecodeHandler(lua_State* L) : L_(L) {}

  bool Null() {
    // A table cannot hold nil, so null becomes a value of its own, equal to json.null; [1,null]
    // keeps two elements.
    lua_pushlightuserdata(L_, nullptr);
    return Attach();
  }
  bool Bool(bool b) {
    lua_pushboolean(L_, b);
    return Attach();
  }
  bool Int(int i) { return Integer(i); }
  bool Uint(unsigned u) { return Integer(u); }
  bool Int64(std::int64_t i) { return Integer(i); }
  bool Uint64(std::uint64_t u) {
    if (u > static_cast<std::uint64_t>(INT64_MAX)) {
      lua_pushnumber(L_, static_cast<lua_Number>(u));
      return Attach();
    }
    return Integer(static_cast<lua_Integer>(u));
  }
  bool Double(double d) {
    lua_pushnumber(L_, d);
    return Attach();
  }
  bool String(const char* s, rapidjson::SizeType len, bool) {
    lua_pushlstring(L_, s, len);
    return Attach();
  }
  bool Key(const char* s, rapidjson::SizeType len, bool) {
    lua_pushlstring(L_, s, len);
    return true;
  }
  bool StartObject() { return Open(false); }
  bool EndObject(rapidjson::SizeType) { return Close(); }
  bool StartArray() { return Open(true); }
  bool EndArray(rapidjson::SizeType) { return Close(); }

  // A number as its JSON text: an integer that fits lua_Integer stays an integer, anything else
  // is the correctly rounded double (strtod); one too large for a double is refused.
  bool RawNumber(const char* s, rapidjson::SizeType len, bool) {
    number_.assign(s, len);
    const bool integral = number_.find_first_of(".eE") == std::string::npos;
    if (integral) {
      errno = 0;
      char* end = nullptr;
      const long long v = std::strtoll(number_.c_str(), &end, 10);
      // 9223372036854775807 returns here as an integer; 9223372036854775808 sets ERANGE and falls
      // through to become a double.
      if (errno == 0 && end == number_.c_str() + number_.size()) return Integer(static_cast<lua_Integer>(v));
    }
    const double d = std::strtod(number_.c_str(), nullptr);
    // 1e400 gives infinity, and returning false stops the parse; the flag lets DecodeBody tell
    // this from other errors.
    if (!std::isfinite(d)) {
      numberTooBig_ = true;
      return false;
    }
    return Double(d);
  }

  bool tooDeep() const { return tooDeep_; }
  bool numberTooBig() const { return numberTooBig_; }

 private:
  struct Level {
    bool array;
    lua_Integer next;
  };

  bool Integer(lua_Integer i) {
    lua_pushinteger(L_, i);
    return Attach();
  }
  bool Open(bool array) {
    // Each open level keeps its table, and in an object also a pending key, on the Lua stack, so
    // room is checked at every opening. The 1000th level still opens and the 1001st is refused, as
    // in Encoder::Table.
    if (levels_.size() >= kMaxDepth || !lua_checkstack(L_, 4)) {
      tooDeep_ = true;
      return false;
    }
    lua_newtable(L_);
    MarkTable(L_, -1, array ? kArrayMark : kObjectMark);
    levels_.push_back({array, 1});
    return true;
  }
  // The level goes first, so that Attach sees the enclosing container. For {"a":[7]} the stack
  // before the array closes is object, "a", array; with the array's level gone, Attach stores the
  // array under "a".
  bool Close() {
    levels_.pop_back();
    return Attach();
  }
  // Stores the value on top into the enclosing container (the root stays on the stack).
  bool Attach() {
    if (levels_.empty()) return true;
    Level& level = levels_.back();
    if (level.array) {
      lua_rawseti(L_, -2, level.next++);
    } else {
      lua_rawset(L_, -3);
    }
    return true;
  }

  lua_State* L_;
  std::vector<Level> levels_;
  std::string number_;
  bool tooDeep_ = false;
  bool numberTooBig_ = false;
};

int DecodeBody(lua_State* L) {
  std::size_t len = 0;
  const char* text = lua_tolstring(L, 1, &len);
  if (!text || lua_type(L, 1) != LUA_TSTRING) throw ArgError(1, "string");
  const int base = lua_gettop(L);
  DecodeHandler handler(L);
  rapidjson::Reader reader;
  // Numbers arrive as text (RawNumber): RapidJSON's own fast path rounds long mantissas
  // wrongly (a number would change on a second round trip) and its full-precision path
  // crashes on some long numbers in this version.
  rapidjson::MemoryStream stream(text, len);
  const rapidjson::ParseResult result = reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(stream, handler);
  if (result) return 1;
  // A failed parse leaves unfinished containers and keys on the stack; they go before the two
  // results are pushed.
  lua_settop(L, base);
  lua_pushnil(L);
  // The handler's own refusals are checked first, because RapidJSON reports them only as a
  // termination by the handler.
  if (handler.tooDeep()) {
    lua_pushfstring(L, "nested too deep at offset %d", static_cast<int>(result.Offset()));
  } else if (handler.numberTooBig()) {
    lua_pushfstring(L, "Number too big to be stored in double. (offset %d)", static_cast<int>(result.Offset()));
  } else {
    lua_pushfstring(L, "%s (offset %d)", rapidjson::GetParseError_En(result.Code()), static_cast<int>(result.Offset()));
  }
  return 2;
}

// Reads the array/object mark of the table at index: 1 array, 2 object, 0 none.
int MarkOf(lua_State* L, int index) {
  if (!lua_getmetatable(L, index)) return 0;
  int mark = 0;
  // The mark is the identity of the metatable, not its __jsontype field, so a table with some
  // other metatable counts as unmarked.
  luaL_getmetatable(L, kArrayMark);
  if (lua_rawequal(L, -1, -2)) mark = 1;
  lua_pop(L, 1);
  luaL_getmetatable(L, kObjectMark);
  if (lua_rawequal(L, -1, -2)) mark = 2;
  lua_pop(L, 2);
  return mark;
}

// Length n when the keys are exactly 1..n with n > 0, else 0.
lua_Integer SequenceLength(lua_State* L, int index) {
  // With holes lua_rawlen may give any border, so the keys are checked too. Keys 1, 2 and 4 give n
  // = 2, where 4 is out of range, or n = 4, where count is 3; both return 0.
  const auto n = static_cast<lua_Integer>(lua_rawlen(L, index));
  if (n == 0) return 0;
  lua_Integer count = 0;
  lua_pushnil(L);
  while (lua_next(L, index)) {
    lua_pop(L, 1);
    if (!lua_isinteger(L, -1)) {
      lua_pop(L, 1);
      return 0;
    }
    const lua_Integer k = lua_tointeger(L, -1);
    if (k < 1 || k > n) {
      lua_pop(L, 1);
      return 0;
    }
    ++count;
  }
  return count == n ? n : 0;
}

// The highest positive integer key of a marked array (0 when it has none); non-integer keys are
// not part of the array and are left out.
lua_Integer MarkedArrayLength(lua_State* L, int index) {
  lua_Integer highest = 0;
  lua_Integer count = 0;
  lua_pushnil(L);
  while (lua_next(L, index)) {
    lua_pop(L, 1);
    if (lua_isinteger(L, -1)) {
      const lua_Integer k = lua_tointeger(L, -1);
      if (k >= 1) {
        ++count;
        if (k > highest) highest = k;
      }
    }
  }
  // With 10 elements a highest key of 20 passes (10 > 10 is false) and 22 is refused (11 > 10). A
  // lone key 10 is still written, after nine nulls.
  if (highest > kSparseSafe && highest / kSparseRatio > count) {
    throw std::runtime_error("cannot encode an excessively sparse array");
  }
  return highest;
}

struct EncodeOptions {
  bool sortKeys = false;
};

// A template because PrettyWriter hides Writer's methods without overriding them: through a Writer
// reference the output would not be indented. An encoder serves one value, since an exception
// leaves path_ filled.
template <typename Writer>
class Encoder {
 public:
  Encoder(lua_State* L, Writer& writer, EncodeOptions options) : L_(L), writer_(writer), options_(options) {}

  void Value(int index, int depth) {
    index = lua_absindex(L_, index);
    switch (lua_type(L_, index)) {
      case LUA_TNIL:
        writer_.Null();
        return;
      case LUA_TLIGHTUSERDATA:
        if (lua_touserdata(L_, index) != nullptr) throw std::runtime_error("cannot encode a light userdata");
        writer_.Null();
        return;
      case LUA_TBOOLEAN:
        writer_.Bool(lua_toboolean(L_, index) != 0);
        return;
      case LUA_TNUMBER:
        Number(index);
        return;
      case LUA_TSTRING: {
        std::size_t len = 0;
        const char* s = lua_tolstring(L_, index, &len);
        writer_.String(s, static_cast<rapidjson::SizeType>(len));
        return;
      }
      case LUA_TTABLE:
        Table(index, depth);
        return;
      default:
        throw std::runtime_error(std::string("cannot encode a ") + luaL_typename(L_, index));
    }
  }

 private:
  void Number(int index) {
    // The number's subtype survives a round trip: 3 is written as 3, and 3.0 as 3.0, which decodes
    // to a float because of the point.
    if (lua_isinteger(L_, index)) {
      writer_.Int64(lua_tointeger(L_, index));
      return;
    }
    const double d = lua_tonumber(L_, index);
    // By default RapidJSON writes nothing for NaN or infinity and just returns false, which is not
    // looked at here, so they are refused beforehand.
    if (!std::isfinite(d)) throw std::runtime_error("cannot encode a number that is not finite");
    writer_.Double(d);
  }

  void Table(int index, int depth) {
    if (depth >= static_cast<int>(kMaxDepth)) throw std::runtime_error("nested too deep");
    const void* self = lua_topointer(L_, index);
    // path_ holds only the tables around this one, so the same table may appear twice side by
    // side, while one that contains itself is refused.
    if (std::find(path_.begin(), path_.end(), self) != path_.end()) throw std::runtime_error("cannot encode a cycle");
    if (!lua_checkstack(L_, 6)) throw std::runtime_error("out of Lua stack");
    path_.push_back(self);
    Contents(index, depth);
    path_.pop_back();
  }

  void Contents(int index, int depth) {
    const int mark = MarkOf(L_, index);
    // An object mark gives n = 0 even for a sequence. An unmarked {1, 2, x = 3} also gives 0,
    // since x is no integer, and is written with the members "1", "2" and "x". An array mark with
    // n = 0 gives [].
    const lua_Integer n = mark == 2 ? 0 : mark == 1 ? MarkedArrayLength(L_, index) : SequenceLength(L_, index);
    if (mark == 1 || n > 0) {
      writer_.StartArray();
      for (lua_Integer i = 1; i <= n; ++i) {
        lua_rawgeti(L_, index, i);
        Value(-1, depth + 1);
        lua_pop(L_, 1);
      }
      writer_.EndArray();
      return;
    }
    writer_.StartObject();
    if (options_.sortKeys) {
      SortedMembers(index, depth);
    } else {
      lua_pushnil(L_);
      while (lua_next(L_, index)) {
        KeyOf(-2);
        Value(-1, depth + 1);
        lua_pop(L_, 1);
      }
    }
    writer_.EndObject();
  }

  // Writes the key at index as a member name without changing the key (lua_next needs it).
  void KeyOf(int index) {
    const int t = lua_type(L_, index);
    if (t != LUA_TSTRING && t != LUA_TNUMBER) throw std::runtime_error("a table key must be a string or a number");
    // lua_tolstring turns a number into a string in place; done on the key itself, that would
    // confuse the next lua_next.
    lua_pushvalue(L_, index);
    std::size_t len = 0;
    const char* s = lua_tolstring(L_, -1, &len);
    writer_.Key(s, static_cast<rapidjson::SizeType>(len));
    lua_pop(L_, 1);
  }

  // Collects and sorts the names before writing, since lua_next gives keys in no fixed order.
  // Names compare as bytes, so "10" comes before "9".
  void SortedMembers(int index, int depth) {
    struct Member {
      std::string name;
      bool integer;
      lua_Integer key;
    };
    std::vector<Member> members;
    lua_pushnil(L_);
    while (lua_next(L_, index)) {
      lua_pop(L_, 1);
      const int t = lua_type(L_, -1);
      if (t != LUA_TSTRING && t != LUA_TNUMBER) throw std::runtime_error("a table key must be a string or a number");
      lua_pushvalue(L_, -1);
      std::size_t len = 0;
      const char* s = lua_tolstring(L_, -1, &len);
      members.push_back({std::string(s, len), lua_isinteger(L_, -2) != 0, lua_tointeger(L_, -2)});
      lua_pop(L_, 1);
    }
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.name < b.name; });
    for (const Member& m : members) {
      writer_.Key(m.name.data(), static_cast<rapidjson::SizeType>(m.name.size()));
      // t[1] and t["1"] share the name "1" but are different slots, so an integer key is looked up
      // as an integer.
      if (m.integer) {
        lua_pushinteger(L_, m.key);
      } else {
        lua_pushlstring(L_, m.name.data(), m.name.size());
      }
      lua_rawget(L_, index);
      Value(-1, depth + 1);
      lua_pop(L_, 1);
    }
  }

  lua_State* L_;
  Writer& writer_;
  EncodeOptions options_;
  std::vector<const void*> path_;  // the tables being written, outermost first
};

// Read raw: a metamethod that raised here would unwind the encoder's C++ frames.
bool BoolOption(lua_State* L, int options, const char* name) {
  lua_pushstring(L, name);
  lua_rawget(L, options);
  const bool on = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return on;
}

int EncodeBody(lua_State* L) {
  EncodeOptions options;
  bool pretty = false;
  if (lua_istable(L, 2)) {
    pretty = BoolOption(L, 2, "pretty");
    options.sortKeys = BoolOption(L, 2, "sort_keys");
  }
  // Must follow the reading of the options, because it drops them. With no argument it also fills
  // slot 1 with nil, so encode() gives null.
  lua_settop(L, 1);
  rapidjson::StringBuffer buffer;
  if (pretty) {
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 2);
    Encoder(L, writer, options).Value(1, 0);
  } else {
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    Encoder(L, writer, options).Value(1, 0);
  }
  lua_pushlstring(L, buffer.GetString(), buffer.GetSize());
  return 1;
}

// Marks the given table in place and returns that same table; without an argument, or with nil, it
// marks a new one.
int MarkBody(lua_State* L, const char* mark) {
  if (lua_isnoneornil(L, 1)) {
    lua_settop(L, 0);
    lua_newtable(L);
  } else if (!lua_istable(L, 1)) {
    throw ArgError(1, "table");
  }
  lua_settop(L, 1);
  MarkTable(L, 1, mark);
  return 1;
}
int ArrayBody(lua_State* L) { return MarkBody(L, kArrayMark); }
int ObjectBody(lua_State* L) { return MarkBody(L, kObjectMark); }

void PushNamed(lua_State* L, const char* name, lua_CFunction fn) {
  lua_pushstring(L, name);
  lua_pushcclosure(L, fn, 1);
  lua_setfield(L, -2, name);
}

}  // namespace

int OpenRapidJson(lua_State* L) {
  // On a second opening luaL_newmetatable pushes the metatable already registered, so tables
  // marked earlier keep their marks.
  luaL_newmetatable(L, kArrayMark);
  lua_pushliteral(L, "array");
  lua_setfield(L, -2, "__jsontype");
  luaL_newmetatable(L, kObjectMark);
  lua_pushliteral(L, "object");
  lua_setfield(L, -2, "__jsontype");
  lua_pop(L, 2);

  lua_createtable(L, 0, 6);
  PushNamed(L, "decode", &detail::Guarded<&DecodeBody>);
  PushNamed(L, "encode", &detail::Guarded<&EncodeBody>);
  PushNamed(L, "array", &detail::Guarded<&ArrayBody>);
  PushNamed(L, "object", &detail::Guarded<&ObjectBody>);
  lua_pushlightuserdata(L, nullptr);
  lua_setfield(L, -2, "null");
  lua_pushliteral(L, "rapidjson");
  lua_setfield(L, -2, "_NAME");
  return 1;
}

void InstallJsonModule(LuaEnv& env) {
  env.AddBuiltinModule("rapidjson", &OpenRapidJson);
  // Runs after the registration, since require has to find the module.
  env.DoString("json = require 'rapidjson'", "=json");
}

}  // namespace vorlan::lua
