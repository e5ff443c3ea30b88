// Registrations record what they put before scripts: member kinds, staticness, access, and the
// parameter and result types derived from the member pointers, with class types named by their
// script names. An environment without a catalog records nothing.
#include <gtest/gtest.h>

#include "host/lua/bridge/bridge.h"
#include "host/lua/bridge/lua_api_docs.h"

namespace {

using vorlan::lua::ApiCatalog;
using vorlan::lua::ApiClass;
using vorlan::lua::ApiKind;
using vorlan::lua::ApiMember;

// The base of Square, registered under its own script name so that both the base link and the
// result of Outline can be spelled by that name.
struct Shape {
  virtual ~Shape() = default;
  int sides = 3;
};
// Each signature here exercises a type spelling, and the tests register these members without
// calling them. The bodies therefore return placeholders such as nullptr or an empty vector.
struct Square : Shape {
  Square() = default;
  explicit Square(int s) : size(s) {}
  int size = 1;
  static inline std::string label = "sq";
  vorlan::lua::Event<int, std::string> OnResize;
  void Resize(int s) { size = s; }
  void ResizeBy(double f) { size = static_cast<int>(size * f); }
  Shape* Outline() { return nullptr; }
  std::vector<std::string> Names() const { return {}; }
  std::tuple<int, bool> Probe(std::vector<std::uint8_t>, vorlan::lua::LuaFunction) { return {0, true}; }
  static std::optional<std::string> Find(std::string_view) { return std::nullopt; }
};
// A free function taking the object first. Bound as a property without a setter, it shows up as
// read-only.
int Area(const Square& s) { return s.size * s.size; }
bool Grow(Square& s, int by) {
  s.size += by;
  return true;
}

// Fills whatever environment it is given, with or without a catalog. Resize is given two member
// pointers under one name, which makes two overloads in that order.
void RegisterShapes(vorlan::lua::LuaEnv& env) {
  env.Class<Shape>("Geo.Shape").Field<&Shape::sides>("sides");
  env.Class<Square>("Geo.Square")
      .Base<Shape>()
      .Constructor<int>()
      .Method<&Square::Resize, &Square::ResizeBy>("Resize")
      .Method<&Square::Outline>("Outline")
      .Method<&Square::Names>("Names")
      .Method<&Square::Probe>("Probe")
      .Method<&Grow>("Grow")
      .StaticMethod<&Square::Find>("Find")
      .Property<&Area>("area")
      .ReadOnlyField<&Square::size>("size")
      .StaticField<&Square::label>("label")
      .Event<&Square::OnResize>("OnResize")
      .Enum("Kind", {{"Plain", 0}, {"Round", 1}});
}

// Throws when the name is absent, so a lookup can itself be the assertion. The reference points
// into cls and is valid while that class's member list stays unchanged.
const ApiMember& MemberOf(const ApiClass& cls, const std::string& name) {
  for (const ApiMember& m : cls.members) {
    if (m.name == name) return m;
  }
  throw std::runtime_error("no member " + name);
}

// Joins the spelled types with commas, giving an empty string for no parameters. Spell is asked of
// the catalog because class types are named by their registered script names.
std::string Params(const ApiCatalog& c, const vorlan::lua::ApiSignature& s) {
  std::string out;
  for (const auto& t : s.params) out += (out.empty() ? "" : ",") + c.Spell(t);
  return out;
}
std::string Results(const ApiCatalog& c, const vorlan::lua::ApiSignature& s) {
  std::string out;
  for (const auto& t : s.results) out += (out.empty() ? "" : ",") + c.Spell(t);
  return out;
}

TEST(LuaCatalogTest, RegistrationsRecordKindsAccessAndTypes) {
  ApiCatalog catalog;
  vorlan::lua::LuaEnv env;
  // The catalog is attached before registering, since the registrations record into it as they
  // run.
  vorlan::lua::SetCatalog(env.state(), &catalog);
  RegisterShapes(env);

  const ApiClass* square = catalog.Find("Geo.Square");
  ASSERT_NE(square, nullptr);
  EXPECT_EQ(catalog.NameOf(*square->base), "Geo.Shape");
  ASSERT_EQ(square->constructors.size(), 1u);
  EXPECT_EQ(Params(catalog, square->constructors[0]), "integer");

  struct Case {
    const char* member;
    const char* params;
    const char* results;
  };
  // Overloads in order; an extension operation's object is not a parameter; classes by script
  // name; pointers and optionals may be nil; tuples are several results; byte arrays are strings.
  const Case operations[] = {
      {"Outline", "", "Geo.Shape?"}, {"Names", "", "string[]"},           {"Probe", "string,function?", "integer,boolean"},
      {"Grow", "integer", "boolean"}, {"Find", "string", "string?"},
  };
  // For Probe, the byte vector becomes string and the LuaFunction becomes function?, while the
  // tuple of int and bool gives integer,boolean. For Grow, the leading Square& is dropped and by
  // remains as integer.
  for (const Case& c : operations) {
    const ApiMember& m = MemberOf(*square, c.member);
    EXPECT_EQ(m.kind, ApiKind::Operation) << c.member;
    // An assertion that stops the test, because the next lines index overloads[0] and an empty
    // vector has no such element.
    ASSERT_EQ(m.overloads.size(), 1u) << c.member;
    EXPECT_EQ(Params(catalog, m.overloads[0]), c.params) << c.member;
    EXPECT_EQ(Results(catalog, m.overloads[0]), c.results) << c.member;
  }
  const ApiMember& resize = MemberOf(*square, "Resize");
  ASSERT_EQ(resize.overloads.size(), 2u);
  EXPECT_EQ(Params(catalog, resize.overloads[0]), "integer");
  // The two C++ overloads differ as int and double, which scripts see as integer and number.
  EXPECT_EQ(Params(catalog, resize.overloads[1]), "number");
  EXPECT_FALSE(resize.isStatic);
  EXPECT_TRUE(MemberOf(*square, "Find").isStatic);

  const ApiMember& area = MemberOf(*square, "area");
  EXPECT_TRUE(area.kind == ApiKind::Property && area.readOnly && !area.isStatic);
  EXPECT_EQ(catalog.Spell(area.type), "integer");
  EXPECT_TRUE(MemberOf(*square, "size").readOnly);
  const ApiMember& label = MemberOf(*square, "label");
  EXPECT_TRUE(label.isStatic && !label.readOnly);
  EXPECT_EQ(catalog.Spell(label.type), "string");
  const ApiMember& onResize = MemberOf(*square, "OnResize");
  EXPECT_EQ(onResize.kind, ApiKind::Event);
  ASSERT_EQ(onResize.eventParams.size(), 2u);
  EXPECT_EQ(catalog.Spell(onResize.eventParams[1]), "string");

  ASSERT_EQ(catalog.enums().size(), 1u);
  // An enum registered on a class is listed separately, under the class name joined with its own:
  // Geo.Square plus Kind.
  EXPECT_EQ(catalog.enums()[0].name, "Geo.Square.Kind");
  EXPECT_EQ(catalog.enums()[0].entries[1], (std::pair<std::string, lua_Integer>{"Round", 1}));

  // The documents name what the catalog holds.
  const std::string md = vorlan::lua::ApiMarkdown(catalog, "regen");
  // Parameters have no names in a member pointer, so the document numbers them as a1 and so on.
  EXPECT_NE(md.find("| `Grow` | operation | instance | | `obj:Grow(a1)` | integer | boolean |"), std::string::npos) << md;
  const std::string stubs = vorlan::lua::ApiLuaStubs(catalog, "regen");
  EXPECT_NE(stubs.find("---@class Geo.Square : Geo.Shape\n"), std::string::npos) << stubs;
  // The second overload, taking a number, becomes an overload line with self spelled out, directly
  // above the function declaration.
  EXPECT_NE(stubs.find("---@overload fun(self: Geo.Square, a1: number)\nfunction Geo.Square:Resize(a1) end"),
            std::string::npos)
      << stubs;
}

TEST(LuaCatalogTest, RepeatedRegistrationExtendsOneEntryAndNoCatalogRecordsNothing) {
  ApiCatalog catalog;
  {
    // The environment ends with this block, and the checks after it read the catalog, so the
    // entries must not depend on a live Lua state.
    vorlan::lua::LuaEnv env;
    vorlan::lua::SetCatalog(env.state(), &catalog);
    RegisterShapes(env);
    // Registering the class again keeps its entry. Resize drops from two overloads to the one
    // given here, Lookup is added, and the class count stays at two.
    env.Class<Square>("Geo.Square").Method<&Square::Resize>("Resize").StaticMethod<&Square::Find>("Lookup");
  }
  EXPECT_EQ(catalog.classes().size(), 2u);
  const ApiClass* square = catalog.Find("Geo.Square");
  EXPECT_EQ(MemberOf(*square, "Resize").overloads.size(), 1u);  // replaced, not added twice
  EXPECT_NO_THROW(MemberOf(*square, "Lookup"));

  vorlan::lua::LuaEnv plain;
  // The same registrations in an environment without a catalog must succeed and leave the first
  // catalog at two classes.
  RegisterShapes(plain);
  EXPECT_EQ(vorlan::lua::CatalogOf(plain.state()), nullptr);
  EXPECT_EQ(catalog.classes().size(), 2u);
}

}  // namespace
