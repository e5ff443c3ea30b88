/*
 * Runs short Lua expressions against the JSON module and compares the decoded values or the
 * encoded text with what is expected. The fixture installs the module into a fresh environment,
 * and Eval carries a result back to C++. Decoding reports bad input through its return values,
 * while encoding raises, so the tests check nil and a message on one side and LuaError on the
 * other. Limits on depth, cycles and sparse arrays are tested from both sides of the boundary
 * where possible.
 */
#include <gtest/gtest.h>

#include "host/lua/bridge/bridge.h"
#include "host/lua/bridge/rapidjson_module.h"

namespace {

using vorlan::lua::LuaEnv;
using vorlan::lua::LuaError;

class JsonModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { vorlan::lua::InstallJsonModule(env); }
  // Prefixes the expression with return, so it takes a single expression. Statements go through
  // DoString, which leaves their results in globals for a later Eval.
  template <typename T>
  T Eval(const std::string& expr) {
    return env.Load("return " + expr, "=test").Call<T>();
  }
  LuaEnv env;
};

TEST_F(JsonModuleTest, GlobalJsonIsTheBuiltinModule) {
  EXPECT_TRUE(Eval<bool>("json == require('rapidjson')"));
  EXPECT_TRUE(Eval<bool>("IsNull(json.null)"));
}

TEST_F(JsonModuleTest, DecodeBuildsTables) {
  // The number under big is 2^64 - 1, above the largest signed 64-bit Lua integer, so it becomes a
  // float instead of wrapping to -1.
  env.DoString(R"(v = json.decode('{"a":[1,2.5,"x",true,null],"b":{"c":-7},"big":18446744073709551615}'))", "=t");
  EXPECT_EQ(Eval<int>("v.a[1]"), 1);
  EXPECT_TRUE(Eval<bool>("math.type(v.a[1]) == 'integer' and math.type(v.a[2]) == 'float'"));
  EXPECT_EQ(Eval<std::string>("v.a[3]"), "x");
  // json.null is a real value and not nil, so the last element keeps its slot and the length is 5.
  EXPECT_TRUE(Eval<bool>("v.a[4] == true and v.a[5] == json.null and #v.a == 5"));
  EXPECT_EQ(Eval<int>("v.b.c"), -7);
  EXPECT_TRUE(Eval<bool>("math.type(v.big) == 'float'"));
}

TEST_F(JsonModuleTest, EncodeDetectsArraysAndObjects) {
  struct Case {
    const char* lua;
    const char* json;
  };
  const Case cases[] = {
      {"{1, 2, 3}", "[1,2,3]"},
      {"{}", "{}"},
      {"json.array()", "[]"},
      {"json.object({})", "{}"},
      {"{[1] = 'a', [3] = 'c'}", R"({"1":"a","3":"c"})"},  // not a sequence
      {"{x = 1}", "{\"x\":1}"},
      {"{1.5, json.null, false}", "[1.5,null,false]"},
      {"'line\\n\"q\"'", "\"line\\n\\\"q\\\"\""},
      {"json.decode('[]')", "[]"},
      {"json.decode('{}')", "{}"},
      {"{b = {2, 1}, a = 'z'}", R"({"a":"z","b":[2,1]})"},
  };
  for (const Case& c : cases) {
    // Lua does not define the order in which table keys are visited, so the keys are sorted to
    // make the text comparable.
    const std::string text = Eval<std::string>(std::string("json.encode(") + c.lua + ", {sort_keys = true})");
    EXPECT_EQ(text, c.json) << c.lua;
  }
}

TEST_F(JsonModuleTest, RoundTripKeepsValues) {
  // The keys are already in sorted order, list, n, name, so sorted output can equal the source
  // text exactly. The empty array and empty object inside check that decoding remembers which was
  // which.
  const std::string text = R"({"list":[1,2,{"deep":[[],{}]}],"n":-0.25,"name":"été"})";
  EXPECT_EQ(Eval<std::string>("json.encode(json.decode('" + text + "'), {sort_keys = true})"), text);
}

// Found by the fuzzer: a long mantissa decoded by the fast path came back as another number.
TEST_F(JsonModuleTest, NumbersSurviveASecondRoundTrip) {
  EXPECT_TRUE(Eval<bool>(
      "json.decode('[1846744407316709551615]')[1] == json.decode(json.encode(json.decode('[1846744407316709551615]')))[1]"));
  // The integer has 22 digits, too many for 64 bits, so it is held as a double and written with
  // the digits that read back as the same double.
  EXPECT_EQ(Eval<std::string>("json.encode(json.decode('[1846744407316709551615, 0.1]'))"), "[1.8467444073167096e21,0.1]");
}

TEST_F(JsonModuleTest, BadInputGivesNilAndMessage) {
  // The trailing comma makes decode return nil and a message that gives the offset; DoString
  // itself does not throw.
  env.DoString("v, err = json.decode('{\"a\":1,}')", "=t");
  EXPECT_TRUE(Eval<bool>("v == nil"));
  EXPECT_NE(Eval<std::string>("err").find("offset"), std::string::npos);
  env.DoString("v, err = json.decode('[1] 2')", "=t");
  EXPECT_TRUE(Eval<bool>("v == nil"));
  env.DoString("v, err = json.decode(string.rep('[', 5000) .. string.rep(']', 5000))", "=t");
  EXPECT_NE(Eval<std::string>("err").find("nested too deep"), std::string::npos);
}

TEST_F(JsonModuleTest, EncodeRefusesWhatJsonCannotHold) {
  EXPECT_THROW(env.DoString("json.encode({f = print})", "=t"), LuaError);
  EXPECT_THROW(env.DoString("local t = {} t.self = t json.encode(t)", "=t"), LuaError);
  EXPECT_THROW(env.DoString("json.encode(0/0)", "=t"), LuaError);
  EXPECT_THROW(env.DoString("json.encode({[true] = 1})", "=t"), LuaError);
  // Four raised errors in a row must leave nothing behind on the Lua stack.
  EXPECT_EQ(lua_gettop(env.state()), 0);
}

TEST_F(JsonModuleTest, MarkedArrayKeepsItsHolesAsNull) {
  struct Case {
    const char* lua;
    const char* json;
  };
  const Case cases[] = {
      {"(function() local a = json.decode('[1]') a[3] = 3 return a end)()", "[1,null,3]"},
      {"json.array({[2] = 'b'})", "[null,\"b\"]"},
      {"json.array({1, 2, x = 'not an element'})", "[1,2]"},
      {"(function() local a = json.decode('[1,2,3]') a[3] = nil return a end)()", "[1,2]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval<std::string>(std::string("json.encode(") + c.lua + ")"), c.json) << c.lua;
  // One large key cannot make gigabytes of nulls.
  EXPECT_THROW(env.DoString("json.encode(json.array({[1e9] = 1}))", "=t"), LuaError);
}

TEST_F(JsonModuleTest, CyclesAreRefusedButSharedTablesAreNot) {
  EXPECT_THROW(env.DoString("local a = {} local b = {a} a[1] = b json.encode(a)", "=t"), LuaError);
  // The table s appears three times but does not contain itself, so it is written out in full at
  // each place.
  EXPECT_EQ(Eval<std::string>("(function() local s = {1} return json.encode({s, s, {s}}) end)()"), "[[1],[1],[[1]]]");
}

// Whatever decode accepts, encode writes again: both take 1000 levels.
TEST_F(JsonModuleTest, EncodeAcceptsTheDepthDecodeAccepts) {
  // 1000 brackets is exactly the limit. One more level makes decode return nil and makes encode
  // raise.
  env.DoString("deep = string.rep('[', 1000) .. string.rep(']', 1000)", "=t");
  EXPECT_TRUE(Eval<bool>("json.encode(json.decode(deep)) == deep"));
  EXPECT_TRUE(Eval<bool>("json.decode('[' .. deep .. ']') == nil"));
  EXPECT_THROW(env.DoString("local t = json.decode(deep) json.encode({t})", "=t"), LuaError);
}

TEST_F(JsonModuleTest, OptionsAreReadWithoutMetamethods) {
  env.DoString("opts = setmetatable({}, {__index = function() error('option read through __index') end})", "=t");
  EXPECT_EQ(Eval<std::string>("json.encode({1}, opts)"), "[1]");
}

TEST_F(JsonModuleTest, PrettyOutputIsIndented) {
  EXPECT_EQ(Eval<std::string>("json.encode({a = {1}}, {pretty = true})"), "{\n  \"a\": [\n    1\n  ]\n}");
}

}  // namespace
