/*
 * Exercises the binding layer between C++ and Lua by registering small classes with a script
 * environment and driving them from both sides. The fixture registers everything before each test;
 * a test then publishes an object as a global, runs script text and compares what Lua and C++ see.
 * Results come back through typed calls and failures as LuaError, whose text is matched in part or
 * in full. The counters of live points and of destructor runs are static and outlast a test, so
 * tests that read them reset them or take a baseline first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "host/lua/bridge/bridge.h"

namespace {

using vorlan::lua::LuaEnv;
using vorlan::lua::LuaError;
using vorlan::lua::LuaFunction;
using vorlan::lua::LuaTable;

// A plain engine object standing in for scene objects and components.
class Probe : public engine::Object {
 public:
  explicit Probe(std::string_view name) { SetName(name); }
  std::string_view TypeName() const override { return "Probe"; }
  int Value() const { return 42; }

 protected:
  // Does nothing, because the tests own their probes through unique_ptr and end them by resetting
  // it.
  void DestroyNow() override {}
};

// Offers one member for each kind of registration. Add, Concat and Half have different signatures
// because scripts see all three under the single name Add.
class Calc {
 public:
  int Add(int a, int b) { return a + b; }
  std::string Concat(std::string_view a, std::string_view b) { return std::string(a) + std::string(b); }
  double Half(double x) { return x / 2; }
  // Accepts null, so a destroyed probe that arrives as null can be told from an argument that was
  // refused.
  std::string Describe(Probe* p) { return p ? "probe " + p->name() : "nothing"; }

  // The narrow types give the range checks their limits. to_string promotes the int8 to int, so
  // -128 is printed as a number and not as a character.
  std::string Flags(bool on, std::int8_t small, std::uint32_t count) {
    return std::string(on ? "on " : "off ") + std::to_string(small) + " " + std::to_string(count);
  }

  int count() const { return count_; }
  void SetCount(int c) { count_ = c; }
  int version() const { return 7; }

  int limit = 3;
  // An ordinary writable member in C++; only its registration makes it read-only for scripts.
  int fixedId = 11;
  vorlan::lua::Event<std::string, int> OnChanged;
  LuaFunction callback;

  static int s_created;
  static std::string Kind() { return "calc"; }

 private:
  int count_ = 0;
};
int Calc::s_created = 5;

// Polymorphic, so the real class of an object can be found behind a Shape pointer when it is
// handed to a script.
struct Shape {
  virtual ~Shape() = default;
  virtual std::string Name() const { return "shape"; }
  int Sides() const { return sides; }
  int sides = 0;
};
struct Square : Shape {
  Square() { sides = 4; }
  std::string Name() const override { return "square"; }
  double side = 1;
  double Area() const { return side * side; }
};
// Takes a reference, so a Square passed from Lua is not sliced and answers with its own name.
std::string ShapeName(const Shape& s) { return s.Name(); }

// Counts its living objects: every constructor adds one and the destructor takes one away.
// Declaring the copy constructor also suppresses the implicit move, so a moved point is counted as
// a copy.
struct Point {
  Point() { ++live; }
  Point(double x_, double y_) : x(x_), y(y_) { ++live; }
  double x = 0;
  double y = 0;
  static int live;
  Point(const Point& o) : x(o.x), y(o.y) { ++live; }
  // Assignment creates no object and therefore leaves the count alone.
  Point& operator=(const Point&) = default;
  ~Point() { --live; }
  double Length2() const { return x * x + y * y; }
  Point Scaled(double k) const { return Point(x * k, y * k); }
};
int Point::live = 0;

// A value type holding others: its fields and returned references are the inside of it.
struct Segment {
  Point a;
  // Starts at (1, 1), which supplies the 1 in the sum that the interior test checks.
  Point b{1, 1};
  // Returns a reference into the segment, not a copy, so the binding has to keep the segment alive
  // for as long as a script holds the result.
  Point& End() { return b; }
};

enum class Color { Red = 0, Green = 1, Blue = 2 };
// Wraps round after the last colour: Blue is 2, and (2 + 1) % 3 gives 0, which is Red.
Color NextColor(Color c) { return static_cast<Color>((static_cast<int>(c) + 1) % 3); }

// Counts destructor runs, to show that a Lua error passing through a binding skips none.
struct DtorCounter {
  static int destroyed;
  ~DtorCounter() { ++destroyed; }
};
int DtorCounter::destroyed = 0;
// The guard and the string are both alive when the Lua function raises. A jump past the C++
// unwinding would leave the count at 0 and lose the string's memory.
void CallBack(LuaFunction fn) {
  DtorCounter guard;
  std::string text(100, 'x');  // a heap string alive across the failing call
  fn.Call<void>(text);
}

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.Class<engine::Object>("Object").Property<&engine::Object::TypeName>("type");
    env.Class<Probe>("Probe").Base<engine::Object>().Method<&Probe::Value>("Value");
    // The dot in the name places the class in a global table Tools. The enumeration is nested in
    // the class, so scripts read it as Tools.Calc.Mode.
    env.Class<Calc>("Tools.Calc")
        .Constructor<>()
        .Method<&Calc::Add, &Calc::Concat, &Calc::Half>("Add")
        .Method<&Calc::Describe>("Describe")
        .Method<&Calc::Flags>("Flags")
        .Property<&Calc::count, &Calc::SetCount>("count")
        .Property<&Calc::version>("version")
        .Field<&Calc::limit>("limit")
        .ReadOnlyField<&Calc::fixedId>("fixedId")
        .Field<&Calc::callback>("callback")
        .Event<&Calc::OnChanged>("OnChanged")
        .StaticField<&Calc::s_created>("created")
        .StaticMethod<&Calc::Kind>("Kind")
        .Enum("Mode", {{"Fast", 0}, {"Exact", 1}});
    // Sides is a method in C++ but registered as a property, so scripts read it without
    // parentheses.
    env.Class<Shape>("Shape").Method<&Shape::Name>("Name").Property<&Shape::Sides>("Sides");
    env.Class<Square>("Geo.Square").Base<Shape>().Constructor<>().Field<&Square::side>("side").Method<&Square::Area>(
        "Area");
    env.Class<Point>("Point")
        .Constructor<double, double>()
        .Field<&Point::x>("x")
        .Field<&Point::y>("y")
        .Method<&Point::Length2>("Length2")
        .Method<&Point::Scaled>("Scaled");
    // The member b is not registered as a field; scripts reach it only through End.
    env.Class<Segment>("Segment").Constructor<>().Field<&Segment::a>("a").Method<&Segment::End>("End");
    env.Enum("Color", {{"Red", 0}, {"Green", 1}, {"Blue", 2}});
    lua_State* L = env.state();
    // Free functions belong to no class, so they are pushed as raw C functions and named by hand.
    // lua_setglobal pops each one, which leaves the stack empty for the tests that expect a top of
    // 0.
    lua_pushcfunction(L, (&vorlan::lua::detail::Guarded<&vorlan::lua::detail::MethodBody<true, &ShapeName>>));
    lua_setglobal(L, "ShapeName");
    lua_pushcfunction(L, (&vorlan::lua::detail::Guarded<&vorlan::lua::detail::MethodBody<true, &NextColor>>));
    lua_setglobal(L, "NextColor");
    lua_pushcfunction(L, (&vorlan::lua::detail::Guarded<&vorlan::lua::detail::MethodBody<true, &CallBack>>));
    lua_setglobal(L, "CallBack");
  }

  // Runs a chunk that returns one value.
  template <typename T>
  T Eval(const std::string& expr) {
    // The prefix turns an expression into a chunk with a result. Statements do not fit behind it
    // and have to be wrapped in a function that is called on the spot.
    return env.Load("return " + expr, "=test").Call<T>();
  }
  // Returns the message of the failure, or the words "no error" when the code runs through. A
  // search for an expected message then fails by itself, with no separate check that something was
  // raised.
  std::string ErrorOf(const std::string& code) {
    try {
      env.DoString(code, "=test");
    } catch (const LuaError& e) {
      return e.message();
    }
    return "no error";
  }

  // As a member it outlives the locals of a test body, so the Lua functions held by a local Calc
  // are released while the state still exists.
  LuaEnv env;
};

TEST_F(BridgeTest, OverloadIsChosenByArgumentCountAndTypes) {
  Calc calc;
  env.SetGlobal("calc", &calc);
  EXPECT_EQ(Eval<int>("calc:Add(2, 3)"), 5);
  EXPECT_EQ(Eval<std::string>("calc:Add('ab', 'cd')"), "abcd");
  // Only Half takes a single argument, so the count alone decides here.
  EXPECT_DOUBLE_EQ(Eval<double>("calc:Add(3)"), 1.5);
  // 2.5 has no integer form: the (int, int) overload does not match, the string one does.
  EXPECT_EQ(Eval<std::string>("calc:Add(2.5, 'x')"), "2.5x");
  // The count fits Half, but a boolean is no number. The message names the types that were passed.
  const std::string error = ErrorOf("calc:Add(true)");
  EXPECT_NE(error.find("no overload matches the arguments of 'Add'"), std::string::npos) << error;
  EXPECT_NE(error.find("boolean"), std::string::npos) << error;
}

TEST_F(BridgeTest, ArgumentErrorsNameTheArgumentAndRunNoCode) {
  Calc calc;
  env.SetGlobal("calc", &calc);
  // The object before the colon is argument 1, so the first argument in the parentheses is
  // reported as #2.
  const std::string error = ErrorOf("calc:Describe(calc)");
  EXPECT_NE(error.find("bad argument #2 to 'Describe' (Probe expected, got Tools.Calc)"), std::string::npos) << error;
  EXPECT_NE(ErrorOf("Tools.Calc.Add(calc, 1, 2)"), "no error");  // not a static member
}

TEST_F(BridgeTest, PropertiesAndFieldsAreReadOnlyOrWritableAsRegistered) {
  Calc calc;
  env.SetGlobal("calc", &calc);
  // count goes through its getter and setter, while limit is read and written directly: 3 becomes
  // 4.
  env.DoString("calc.count = 9; calc.limit = calc.limit + 1", "=test");
  EXPECT_EQ(calc.count(), 9);
  EXPECT_EQ(calc.limit, 4);
  EXPECT_EQ(Eval<int>("calc.version"), 7);
  EXPECT_EQ(Eval<int>("calc.fixedId"), 11);
  EXPECT_NE(ErrorOf("calc.version = 1").find("version: the property is read-only"), std::string::npos);
  EXPECT_NE(ErrorOf("calc.fixedId = 1").find("read-only"), std::string::npos);
  EXPECT_EQ(calc.fixedId, 11);
  EXPECT_NE(ErrorOf("calc.nothing = 1").find("Tools.Calc has no member 'nothing'"), std::string::npos);
  EXPECT_NE(ErrorOf("calc.limit = 'many'").find("bad value for 'limit' (integer expected, got string)"),
            std::string::npos);
  // Reading an unknown member gives nil, although writing the same one raises an error.
  EXPECT_TRUE(Eval<bool>("calc.nothing == nil"));

  env.DoString("Tools.Calc.created = Tools.Calc.created + 1", "=test");
  EXPECT_EQ(Calc::s_created, 6);
  EXPECT_EQ(Eval<std::string>("Tools.Calc.Kind()"), "calc");
  EXPECT_EQ(Eval<int>("Tools.Calc.Mode.Exact"), 1);
}

TEST_F(BridgeTest, FunctionFieldsHoldLuaFunctions) {
  Calc calc;
  env.SetGlobal("calc", &calc);
  env.DoString("calc.callback = function(a, b) return a * b end", "=test");
  ASSERT_TRUE(calc.callback.valid());
  EXPECT_EQ(calc.callback.Call<int>(6, 7), 42);
  // Reading the field from a script gives back a function it can call.
  EXPECT_TRUE(Eval<bool>("calc.callback(2, 3) == 6"));
  // Assigning nil empties the field instead of raising a type error.
  env.DoString("calc.callback = nil", "=test");
  EXPECT_FALSE(calc.callback.valid());
}

TEST_F(BridgeTest, EventsTakeAndDropLuaFunctions) {
  Calc calc;
  env.SetGlobal("calc", &calc);
  // Handlers are added in both supported ways, by the Add method and by assigning the event plus a
  // function. Each handler notes its name and payload in seen, so the final text proves both the
  // calls and their order.
  env.DoString(R"(
    seen = {}
    function first(name, n) seen[#seen + 1] = 'first:' .. name .. n end
    function second(name, n) seen[#seen + 1] = 'second:' .. name .. n end
    calc.OnChanged:Add(first)
    calc.OnChanged = calc.OnChanged + second
  )",
               "=test");
  EXPECT_EQ(calc.OnChanged.size(), 2u);
  // The three raises see two handlers, then one, then none: a1 reaches both in the order of
  // adding, b2 only the second, and c3 nobody.
  calc.OnChanged.Invoke("a", 1);
  env.DoString("calc.OnChanged:Remove(first)", "=test");
  calc.OnChanged.Invoke("b", 2);
  env.DoString("calc.OnChanged = calc.OnChanged - second", "=test");
  calc.OnChanged.Invoke("c", 3);
  EXPECT_EQ(Eval<std::string>("table.concat(seen, ',')"), "first:a1,second:a1,second:b2");
  EXPECT_EQ(calc.OnChanged.size(), 0u);
  // A plain function cannot be assigned over the event, which would drop the other handlers; the
  // message points to Add instead.
  EXPECT_NE(ErrorOf("calc.OnChanged = print").find(":Add(fn)"), std::string::npos);
}

TEST_F(BridgeTest, AnEventPayloadAHandlerKeepsIsItsOwnCopy) {
  vorlan::lua::Event<Point> onMoved;
  env.DoString("kept = nil\nfunction keep(p) kept = p end", "=test");
  onMoved.Add(env.GetGlobalFunction("keep"));
  {
    Point where(3, 4);  // the payload lives only while the event is raised
    // The handler stores its argument in a global. Were that the payload itself, the change to 99
    // below or the end of the block would show in the sum; the copy still gives 3 + 4 = 7.
    onMoved.Invoke(where);
    where.x = 99;
  }
  env.DoString("collectgarbage()", "=test");
  EXPECT_EQ(Eval<double>("kept.x + kept.y"), 7.0);
}

TEST_F(BridgeTest, HandlerRemovedDuringInvokeIsNotCalledAndAddedOneWaits) {
  Calc calc;
  env.SetGlobal("calc", &calc);
  env.DoString(R"(
    calls = ''
    function late() calls = calls .. 'L' end
    function b() calls = calls .. 'B' end
    function a() calls = calls .. 'A'; calc.OnChanged:Remove(b); calc.OnChanged:Add(late) end
    calc.OnChanged:Add(a); calc.OnChanged:Add(b)
  )",
               "=test");
  // The first handler removes b before its turn and adds late. The removal counts at once and the
  // addition only from the next raise, so calls is just A.
  calc.OnChanged.Invoke("x", 0);
  EXPECT_EQ(Eval<std::string>("calls"), "A");
  // Removed so that the second raise runs late alone and does not add it again; calls becomes AL.
  env.DoString("calc.OnChanged:Remove(a)", "=test");
  calc.OnChanged.Invoke("x", 0);
  EXPECT_EQ(Eval<std::string>("calls"), "AL");
}

TEST_F(BridgeTest, DestroyedEngineObjectReadsAsNull) {
  auto probe = std::make_unique<Probe>("p1");
  Calc calc;
  env.SetGlobal("calc", &calc);
  env.SetGlobal("probe", probe.get());
  EXPECT_EQ(Eval<int>("probe:Value()"), 42);
  EXPECT_FALSE(Eval<bool>("IsNull(probe)"));
  EXPECT_FALSE(Eval<bool>("probe:IsNull()"));
  EXPECT_EQ(Eval<std::string>("tostring(probe)"), "p1 (Probe)");
  EXPECT_EQ(Eval<std::string>("calc:Describe(probe)"), "probe p1");
  EXPECT_EQ(Eval<std::string>("probe.type"), "Probe");  // base class property through the derived class

  probe.reset();  // the engine object is gone; the script still holds its userdata
  EXPECT_TRUE(Eval<bool>("IsNull(probe)"));
  EXPECT_TRUE(Eval<bool>("probe:IsNull()"));
  EXPECT_EQ(Eval<std::string>("tostring(probe)"), "null");
  EXPECT_EQ(Eval<std::string>("calc:Describe(probe)"), "nothing");  // arrives in C++ as null
  EXPECT_EQ(Eval<Probe*>("probe"), nullptr);
  // As an ordinary argument the destroyed probe becomes null, but as the object of a method call
  // it is refused, since there is nothing to call on.
  EXPECT_NE(ErrorOf("probe:Value()").find("got destroyed Probe"), std::string::npos);
  // nil counts as null, and an object that is not an engine object does not.
  EXPECT_TRUE(Eval<bool>("IsNull(nil)"));
  EXPECT_FALSE(Eval<bool>("IsNull(calc)"));
}

// An object pushed again while a script holds it comes back as the same userdata (no new box per
// push); an engine object in a reused slot is another object and gets a box of its own.
TEST_F(BridgeTest, PushingAnObjectAgainGivesTheSameBox) {
  auto first = std::make_unique<Probe>("first");
  Calc calc;
  env.SetGlobal("a", first.get());
  env.SetGlobal("b", first.get());
  env.SetGlobal("c1", &calc);
  env.SetGlobal("c2", &calc);
  EXPECT_TRUE(Eval<bool>("rawequal(a, b) and rawequal(c1, c2)"));
  env.SetGlobal("asBase", static_cast<engine::Object*>(first.get()));
  EXPECT_EQ(Eval<std::string>("asBase.type"), "Probe");
  // Destroyed before the second probe is made, which gives the new one the chance to take over the
  // slot.
  first.reset();
  auto second = std::make_unique<Probe>("second");  // may take the freed slot, never its generation
  env.SetGlobal("d", second.get());
  EXPECT_FALSE(Eval<bool>("rawequal(a, d)"));
  EXPECT_TRUE(Eval<bool>("a:IsNull() and not d:IsNull()"));
  // Drops the last references to the box of the first probe and collects it. Its clean-up must not
  // disturb the record of the second probe, so pushing that one again still gives the box held by
  // d.
  env.DoString("a, b, asBase = nil, nil, nil collectgarbage() collectgarbage()", "=test");
  env.SetGlobal("e", second.get());
  EXPECT_TRUE(Eval<bool>("rawequal(d, e)"));
}

TEST_F(BridgeTest, InheritanceReachesBaseMembersAndAcceptsDerivedObjects) {
  EXPECT_EQ(Eval<std::string>("Geo.Square():Name()"), "square");
  EXPECT_EQ(Eval<int>("Geo.Square().Sides"), 4);
  // The class can be created by calling it or through New, and the derived object is accepted
  // where a Shape is expected.
  EXPECT_EQ(Eval<std::string>("ShapeName(Geo.Square.New())"), "square");
  EXPECT_DOUBLE_EQ(Eval<double>("(function() local s = Geo.Square(); s.side = 3; return s:Area() end)()"), 9.0);
  Square square;
  Shape* asShape = &square;
  // Area is registered for Square only, so the call works only if the pointer's real class was
  // looked up. The default side of 1 gives the area 1.
  env.SetGlobal("shape", asShape);  // the dynamic class is registered: the script sees a square
  EXPECT_DOUBLE_EQ(Eval<double>("shape:Area()"), 1.0);
}

TEST_F(BridgeTest, ValuesOwnedByLuaAreFreedByTheCollector) {
  // A baseline instead of zero, because the counter is shared by the whole process.
  const int before = Point::live;
  EXPECT_DOUBLE_EQ(Eval<double>("Point(3, 4):Length2()"), 25.0);
  // Scaled returns a new point by value, which Lua then owns: 2 * 2 gives 4, and both points are
  // garbage afterwards.
  EXPECT_DOUBLE_EQ(Eval<double>("Point(1, 2):Scaled(2).y"), 4.0);
  env.FullGc();
  EXPECT_EQ(Point::live, before);
  // Converting to a value copies the point out of Lua. This comes after the count was compared, so
  // the copy does not disturb it.
  const Point p = Eval<Point>("Point(5, 6)");
  EXPECT_DOUBLE_EQ(p.y, 6.0);
}

TEST_F(BridgeTest, EnumerationsAreTablesOfNumbers) {
  EXPECT_EQ(Eval<int>("Color.Blue"), 2);
  EXPECT_EQ(Eval<int>("NextColor(Color.Blue)"), 0);
}

TEST_F(BridgeTest, TypedCallConvertsArgumentsAndResults) {
  env.DoString("function pair(a, b, c) return a .. b, c and 1 or 0 end", "=test");
  // The two results fill the tuple in order. The 3 arrives as a Lua integer; as a float it would
  // read x3.0.
  auto [text, flag] = env.GetGlobalFunction("pair").Call<std::tuple<std::string, int>>("x", 3, true);
  EXPECT_EQ(text, "x3");
  EXPECT_EQ(flag, 1);
  // A missing global gives an empty function, not an error; the error comes when it is called.
  EXPECT_FALSE(env.GetGlobalFunction("missing").valid());
  EXPECT_THROW(env.GetGlobalFunction("missing").Call(), LuaError);
}

TEST_F(BridgeTest, LuaErrorCarriesMessageAndTraceback) {
  env.DoString("function inner() error('boom') end\nfunction outer() inner() end", "@game.lua");
  try {
    env.GetGlobalFunction("outer").Call();
    FAIL() << "no error";
  } catch (const LuaError& e) {
    EXPECT_EQ(e.message(), "game.lua:1: boom");
    EXPECT_NE(e.traceback().find("stack traceback:"), std::string::npos);
    EXPECT_NE(e.traceback().find("in function 'inner'"), std::string::npos) << e.traceback();
    EXPECT_NE(e.traceback().find("in function 'outer'"), std::string::npos) << e.traceback();
  }
  // The failed call has to leave nothing on the stack, neither the function nor an error handler.
  EXPECT_EQ(lua_gettop(env.state()), 0);
}

TEST_F(BridgeTest, CallsOfABatchShareOneHandlerAndAFailureLeavesTheBatchUsable) {
  env.DoString(R"(
    total = 0
    function add(n) total = total + n return total end
    function fail() error('batch call failed') end
  )",
               "@batch.lua");
  const LuaFunction add = env.GetGlobalFunction("add");
  const LuaFunction fail = env.GetGlobalFunction("fail");
  lua_State* L = env.state();
  {
    const vorlan::lua::CallBatch batch(L);
    EXPECT_EQ(lua_gettop(L), 1);  // the handler, once for every call below
    add.CallIn(batch, 2);
    // The total carries over from the call before: 2 + 3 = 5.
    EXPECT_EQ(add.CallIn<int>(batch, 3), 5);
    try {
      fail.CallIn(batch);
      ADD_FAILURE() << "no error";
    } catch (const LuaError& e) {
      EXPECT_EQ(e.message(), "batch.lua:4: batch call failed");
      EXPECT_NE(e.traceback().find("in function 'fail'"), std::string::npos) << e.traceback();
    }
    // The failure removes its own values but leaves the handler, which the next call still needs.
    EXPECT_EQ(lua_gettop(L), 1);
    add.CallIn(batch, 1);
    LuaEnv other;
    other.DoString("function f() end", "=other");
    // A batch belongs to one state. A function from another environment must be refused, because
    // the handler lies on a different stack.
    EXPECT_THROW(other.GetGlobalFunction("f").CallIn(batch), LuaError);
    EXPECT_THROW(LuaFunction().CallIn(batch), LuaError);
  }
  // The end of the batch's scope takes the handler off again.
  EXPECT_EQ(lua_gettop(L), 0);
  // 2 + 3 + 1 = 6: neither the failed call nor the refused ones touched the total.
  EXPECT_EQ(Eval<int>("total"), 6);
}

TEST_F(BridgeTest, LuaErrorThroughABindingRunsEveryDestructor) {
  DtorCounter::destroyed = 0;
  env.DoString("function fails(s) error('inner failure ' .. #s) end", "=test");
  // The error crosses C++ on its way: the script calls CallBack, which calls fails with 100
  // characters. The length in the message shows that the string arrived and that the inner error
  // was passed on.
  const std::string error = ErrorOf("CallBack(fails)");
  EXPECT_NE(error.find("inner failure 100"), std::string::npos) << error;
  EXPECT_EQ(DtorCounter::destroyed, 1);
  // The state is still usable afterwards.
  EXPECT_EQ(Eval<int>("1 + 1"), 2);
}

TEST_F(BridgeTest, CallLoggedReportsTheErrorWithTracebackToTheLog) {
  std::vector<std::pair<std::string, std::string>> lines;
  const auto id = engine::Log::AddThreadedListener(
      [&](std::string_view message, std::string_view trace, engine::LogType type) {
        // Other messages may reach the log too, so only entries of the exception type are kept.
        if (type == engine::LogType::Exception) lines.emplace_back(message, trace);
      });
  env.DoString("function bad() local t = nil; return t.x end", "@bad.lua");
  EXPECT_FALSE(env.GetGlobalFunction("bad").CallLogged());
  // Removed before the assertion, which can leave the test early while the listener still refers
  // to the local list.
  engine::Log::RemoveListener(id);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].first.find("bad.lua:1: attempt to index a nil value"), std::string::npos) << lines[0].first;
  EXPECT_NE(lines[0].second.find("stack traceback:"), std::string::npos);
}

TEST_F(BridgeTest, LoadersAnswerInOrderAfterPreloadAndBeforeFiles) {
  std::vector<std::string> asked;
  env.AddLoader([&](std::string_view name, vorlan::lua::ModuleSource& out) {
    asked.push_back("first:" + std::string(name));
    if (name != "shared") return false;
    out.SetOwned("return 'from first'");
    return true;
  });
  // Static, so the text stays in place behind the view that the loader hands out.
  static const std::string kSecond = "return 'from second'";
  env.AddLoader([&](std::string_view name, vorlan::lua::ModuleSource& out) {
    asked.push_back("second:" + std::string(name));
    // Sets a source before it has decided on the name; the text is used only when the loader
    // answers true.
    out.SetView(kSecond);
    return name == "shared" || name == "only_second";
  });
  env.DoString("package.preload.pre = function() return 'preloaded' end", "=test");
  EXPECT_EQ(Eval<std::string>("require 'shared'"), "from first");
  EXPECT_EQ(Eval<std::string>("require 'only_second'"), "from second");
  EXPECT_EQ(Eval<std::string>("require 'pre'"), "preloaded");
  // The first loader answers shared, so the second is never asked for it; only_second passes
  // through both, and the preloaded module reaches neither.
  EXPECT_EQ(asked, (std::vector<std::string>{"first:shared", "first:only_second", "second:only_second"}));
  // Comes after the list was compared, because this search asks both loaders again and adds to it.
  const std::string missing = ErrorOf("require 'absent'");
  EXPECT_NE(missing.find("no module 'absent' in host loader 1"), std::string::npos) << missing;
  EXPECT_NE(missing.find("no module 'absent' in host loader 2"), std::string::npos) << missing;
}

TEST_F(BridgeTest, ModuleWithSyntaxErrorFailsTheRequire) {
  env.AddLoader([](std::string_view name, vorlan::lua::ModuleSource& out) {
    out.SetView("return (");
    return name == "broken";
  });
  const std::string error = ErrorOf("require 'broken'");
  EXPECT_NE(error.find("error loading module 'broken'"), std::string::npos) << error;
}

TEST_F(BridgeTest, CompileDoesNotRun) {
  std::string error;
  EXPECT_TRUE(env.Compile("ran = true", "@x.lua", &error));
  // The chunk compiled, but the global is still nil, so it was not executed.
  EXPECT_TRUE(Eval<bool>("ran == nil"));
  EXPECT_FALSE(env.Compile("ran = ", "@x.lua", &error));
  EXPECT_NE(error.find("x.lua:1:"), std::string::npos) << error;
}

TEST_F(BridgeTest, GarbageFiguresAndFullCollection) {
  // Collected first, so that garbage from the registrations does not blur the baseline.
  env.FullGc();
  const std::size_t base = env.MemoryBytes();
  env.DoString("junk = {} for i = 1, 20000 do junk[i] = {i} end", "=test");
  // The bounds are deliberately loose: 100000 bytes is only 5 for each of the 20000 tables, and
  // after collection up to 20000 bytes may remain.
  EXPECT_GT(env.MemoryBytes(), base + 100000);
  EXPECT_EQ(env.MemoryKb(), static_cast<int>(env.MemoryBytes() / 1024));
  env.DoString("junk = nil", "=test");
  env.FullGc();
  EXPECT_LT(env.MemoryBytes(), base + 20000);
}

TEST_F(BridgeTest, ReferencesOutlivingTheEnvironmentAreEmpty) {
  // Declared outside the block so that both references outlive the environment they come from.
  LuaFunction fn;
  LuaTable table;
  {
    LuaEnv other;
    other.DoString("function f() return 1 end t = {}", "=test");
    fn = other.GetGlobalFunction("f");
    table = other.GetGlobal<LuaTable>("t");
    EXPECT_TRUE(fn.valid());
  }
  // Closing the environment empties the references, so a later call throws instead of reaching
  // into a closed state.
  EXPECT_FALSE(fn.valid());
  EXPECT_FALSE(table.valid());
  EXPECT_THROW(fn.Call<int>(), LuaError);
}

TEST_F(BridgeTest, TablesReadAndWriteFields) {
  LuaTable t = LuaTable::Create(env.state());
  t.Set("name", "box");
  t.Set(1, 2.5);
  t.RawSet("raw", true);
  env.SetGlobal("t", t);
  EXPECT_EQ(Eval<std::string>("t.name"), "box");
  EXPECT_DOUBLE_EQ(t.Get<double>(1), 2.5);
  // Only the entry with key 1 counts for the length; the two string keys do not.
  EXPECT_EQ(t.Length(), 1u);
  env.DoString("function t.m(self) return self.name end", "=test");
  // The table is passed explicitly as self, which a call from C++ does not add.
  EXPECT_EQ(t.GetFunction("m").Call<std::string>(t), "box");
  // A field that holds something other than a function gives an empty one, with no error.
  EXPECT_FALSE(t.GetFunction("name").valid());
  EXPECT_TRUE(t.RawGet<bool>("raw"));
  env.DoString("setmetatable(t, {__index = {inherited = function() return 5 end}})", "=test");
  EXPECT_EQ(t.GetFunction("inherited").Call<int>(), 5);
  // Raw access ignores the metatable, so the function that GetFunction has just found through
  // __index is not there.
  EXPECT_FALSE(t.RawGet<LuaFunction>("inherited").valid());
  env.DoString("setmetatable(t, {__index = function() error(\"no such field\") end})", "=test");
  EXPECT_THROW(t.Get<vorlan::lua::LuaRef>("missing"), LuaError);
}

// Bound parameters take what their type can hold: a bool only a boolean, an integer only a
// value in its type's range (never a silent wrap).
TEST_F(BridgeTest, BoolAndIntegerParametersRefuseWhatTheirTypeCannotHold) {
  env.DoString("calc = Tools.Calc()", "=test");
  // Both limits of the ranges are still accepted; the cases below try the first values beyond
  // them.
  EXPECT_EQ(Eval<std::string>("calc:Flags(true, -128, 4294967295)"), "on -128 4294967295");
  struct Case {
    const char* args;
    const char* message;
  };
  // Converted silently, 128 would become -128 as an int8, and for the unsigned count -1 would
  // become 4294967295 and 4294967296 would become 0. The numbering starts at #2 for the first
  // value, as the object is #1.
  const Case cases[] = {
      {"1, 0, 0", "bad argument #2 to 'Flags' (boolean expected, got number)"},
      {"nil, 0, 0", "bad argument #2 to 'Flags' (boolean expected, got nil)"},
      {"'yes', 0, 0", "bad argument #2 to 'Flags' (boolean expected, got string)"},
      {"true, 128, 0", "bad argument #3 to 'Flags' (integer between -128 and 127 expected, got number)"},
      {"true, 0, -1", "bad argument #4 to 'Flags' (integer between 0 and 4294967295 expected, got number)"},
      {"true, 0, 4294967296", "bad argument #4 to 'Flags' (integer between 0 and 4294967295 expected, got number)"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(ErrorOf(std::string("calc:Flags(") + c.args + ")").find(c.message), std::string::npos) << c.args;
  }
  // Fields follow the same rule: 2 to the power of 40 does not fit an int.
  EXPECT_NE(ErrorOf("calc.limit = 1 << 40").find("integer between"), std::string::npos);
}

// A field of a Lua-owned value, or a reference a method returns into it, keeps the value alive:
// it reads and writes the inside of the value even after the script dropped the value itself.
TEST_F(BridgeTest, InteriorOfAValueKeepsItsOwnerAlive) {
  Point::live = 0;
  // seg is local and gone when the chunk ends, so only start and finish can keep the segment from
  // being collected. The assertion shows that writing through start changes the segment itself.
  env.DoString(R"(
    local seg = Segment()
    start, finish = seg.a, seg:End()
    start.x = 3
    assert(seg.a.x == 3)
  )",
               "=test");
  env.FullGc();
  EXPECT_EQ(Point::live, 2);  // the segment's two points, nothing copied
  // 3 was written through start, and 1 is the initial y of the end point.
  EXPECT_EQ(Eval<double>("start.x + finish.y"), 4);
  env.DoString("start, finish = nil, nil", "=test");
  env.FullGc();
  // With both interior references gone, nothing holds the segment, and its two points go with it.
  EXPECT_EQ(Point::live, 0);
}

// A strict-globals guard (a raising metatable on _G) reaches C++ as LuaError, never as an
// unprotected error; globals the table holds are read without it.
TEST_F(BridgeTest, GlobalAccessUnderARaisingGlobalsMetatableThrows) {
  // Present is defined before the metatable is set; afterwards __newindex would refuse it.
  env.DoString(R"(
    function Present() return 1 end
    setmetatable(_G, {
      __index = function(_, k) error('undefined global ' .. tostring(k), 2) end,
      __newindex = function(_, k) error('cannot define global ' .. tostring(k), 2) end,
    })
  )",
               "=test");
  EXPECT_TRUE(env.GetGlobalFunction("Present").valid());
  try {
    env.GetGlobalFunction("Missing");
    ADD_FAILURE() << "no error";
  } catch (const LuaError& e) {
    EXPECT_NE(e.message().find("undefined global Missing"), std::string::npos);
  }
  EXPECT_THROW(env.GetGlobal<int>("AlsoMissing"), LuaError);
  EXPECT_THROW(env.SetGlobal("NewOne", 1), LuaError);
  // Each of the three failures has to leave the stack as it was.
  EXPECT_EQ(lua_gettop(env.state()), 0);
}

}  // namespace
