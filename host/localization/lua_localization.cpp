// Languages cross as their numbers (Language.EN_US); GetText takes up to six format arguments
// of any Lua type (nil shows as nothing, numbers as integers or doubles). The frame-stepped
// operations run on their component and report their end through the callback.
#include "host/localization/lua_localization.h"

#include "host/localization/game_text_model.h"
#include "host/localization/localization_component.h"
#include "host/localization/localization_model.h"
#include "host/lua/bridge/bridge.h"

namespace vorlan::lua {
// Lets the GetText overloads take Lua values of any type. Is accepts everything, so an argument's
// type never rules an overload out, and Get must therefore have a result for each type.
template <>
struct Stack<FormatArg> {
  static bool Is(lua_State*, int) { return true; }
  static FormatArg Get(lua_State* L, int i) {
    // Switching on the actual type keeps numeric strings as text: 3 becomes an integer, 3.5 a
    // double and "3" a string. The lua_isnumber test would also accept "3".
    switch (lua_type(L, i)) {
      case LUA_TBOOLEAN: return lua_toboolean(L, i) != 0;
      case LUA_TNUMBER:
        if (lua_isinteger(L, i)) return static_cast<std::int64_t>(lua_tointeger(L, i));
        return static_cast<double>(lua_tonumber(L, i));
      case LUA_TSTRING: {
        std::size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        // The explicit length keeps zero bytes inside the Lua string, which construction from the
        // pointer alone would cut off.
        return std::string(s, n);
      }
      case LUA_TNONE:
      case LUA_TNIL: return std::monostate{};
      default: {
        std::size_t n = 0;
        // luaL_tolstring honours __tostring and pushes its result onto the stack. The text is
        // copied before the pop because the pointer is only good while that string is on the
        // stack, and the pop leaves the stack as Get found it.
        const char* s = luaL_tolstring(L, i, &n);
        std::string text(s, n);
        lua_pop(L, 1);
        return text;
      }
    }
  }
};
namespace detail {
template <>
struct ApiTypeOf<FormatArg> {
  static ApiType Get() { return LuaType("any", true); }
};
}  // namespace detail
}  // namespace vorlan::lua

namespace vorlan {
namespace {

using lua::LuaFunction;

// Wraps a script function as the callback the models expect. Callers test the function first and
// pass an empty std::function when there is none, because the wrapper itself would always look
// set.
std::function<void(bool)> Answer(LuaFunction fn) {
  return [fn = std::move(fn)](bool ok) { fn.CallLogged(ok); };
}
// Both parameters are taken by value, so they live in the coroutine's frame until the task has
// ended. The callback gets no success flag.
engine::FrameTask RunThen(engine::FrameTask task, LuaFunction done) {
  co_await task;
  done.CallLogged();
}

// --- LocalizationModel ---
LocalizationModel* Model() { return LocalizationModel::Instance(); }
// Init ends normally after a failed configuration load too, so the callback alone does not mean
// success; a script should look at Isloaded.
void Init(LocalizationModel& m, LuaFunction done) { m.StartCoroutine(RunThen(m.Init(), std::move(done))); }
// The callback is not called when the chosen language is already shown, so a script must not wait
// for it in that case.
void TryUpdateLanguage(LocalizationModel& m, LuaFunction callback) {
  m.StartCoroutine(m.TryUpdateLanguage(callback ? Answer(std::move(callback)) : std::function<void(bool)>{}));
}
std::int32_t CurLanguage(const LocalizationModel& m) { return static_cast<std::int32_t>(m.GetCurLanguage()); }
void ChangeLanguage(LocalizationModel& m, std::int32_t language) {
  // The range is tested before the cast, so the model never holds a number outside the
  // enumeration. The reported position is 2 because the model itself is argument 1 of the method.
  if (language < 0 || language >= kLanguageCount) throw lua::ArgError(2, "Language");
  m.ChangeLanguage(static_cast<Language>(language));
}
// Keeps the order GetLanguages gives and returns an empty list until the configuration is loaded.
std::vector<std::int32_t> LanguageOptions(const LocalizationModel& m) {
  std::vector<std::int32_t> out;
  for (Language l : m.GetLanguageOptions()) out.push_back(static_cast<std::int32_t>(l));
  return out;
}
// Stays nil until the first update has completed, which lets a script tell "nothing shown yet"
// from language number 0.
std::optional<std::int32_t> ShownLanguage(const LocalizationModel& m) {
  if (!m.m_curRealShowLanguage) return std::nullopt;
  return static_cast<std::int32_t>(*m.m_curRealShowLanguage);
}
// Gives "" rather than nil when there is no entry, no font reference or no loaded font.
std::string FontFamily(const LocalizationModel& m) {
  auto font = m.font();
  return font ? font->familyName : std::string();
}
bool HasMeshProFont(const LocalizationModel& m) { return m.meshProFont() != nullptr; }
// A number outside the enumeration raises an argument error, while a valid type without a loaded
// material gives nil.
std::optional<std::string> MaterialShader(const LocalizationModel& m, std::int32_t type) {
  if (type < 0 || type >= kTextMaterialTypeCount) throw lua::ArgError(2, "TextMaterialType");
  auto material = m.GetTextMaterial(static_cast<TextMaterialType>(type));
  if (!material) return std::nullopt;
  return material->shader;
}
// Reads the stored choice, so after ChangeLanguage it can differ from curRealShowLanguage until
// the update has run.
std::int32_t CachedLanguage() { return static_cast<std::int32_t>(LocalizationModel::CachedLanguage()); }
// There is no failure result: a name of no language gives the default language's number.
std::int32_t FromString(std::string_view name) { return static_cast<std::int32_t>(LocalizationModel::FromString(name)); }

// --- GameTextModel ---
GameTextModel* Texts() { return GameTextModel::Instance(); }
void TextInit(GameTextModel& m, LuaFunction done) { m.StartCoroutine(RunThen(m.Init(), std::move(done))); }
void LoadLocalTextAsync(GameTextModel& m, LuaFunction callback) {
  m.StartCoroutine(m.LoadLocalTextAsync(callback ? Answer(std::move(callback)) : std::function<void(bool)>{}));
}
void ReloadLocalText(GameTextModel& m, LuaFunction callback) {
  m.ReloadLocalText(callback ? Answer(std::move(callback)) : std::function<void(bool)>{});
}
// The optional keeps nil apart from an empty string. The view passed on refers to this function's
// own parameter, so it is valid only during the call.
bool LoadText(GameTextModel& m, std::optional<std::string> text, bool cdn, std::string path) {
  return m.LoadText(text ? std::optional<std::string_view>(*text) : std::nullopt, cdn, path);
}

// The call without format arguments needs its own function, because TextN would have to declare an
// array of no elements, which C++ does not allow.
std::string Text0(GameTextModel& m, std::string_view key) { return m.GetText(key); }
// Gathers the arguments into one array in call order. GetText(key, 3, nil) passes two elements,
// the integer 3 and an empty value, so a nil still keeps its position. The array lives until
// GetText returns.
template <typename... A>
std::string TextN(GameTextModel& m, std::string_view key, A... args) {
  const FormatArg list[] = {std::move(args)...};
  return m.GetText(key, list);
}
using F = FormatArg;

// --- LocalizationComponent ---
LocalizationComponent* GetLocalization(engine::SceneObject& o) { return o.GetComponent<LocalizationComponent>(); }
LocalizationComponent* AddLocalization(engine::SceneObject& o) { return o.AddComponent<LocalizationComponent>(); }
std::int32_t MaterialType(const LocalizationComponent& c) { return static_cast<std::int32_t>(c.m_tmpMaterialType); }
// Checks the number before the cast, as ChangeLanguage does; position 2 is the assigned value,
// after the component. Only the field is stored here.
void SetMaterialType(LocalizationComponent& c, std::int32_t type) {
  if (type < 0 || type >= kTextMaterialTypeCount) throw lua::ArgError(2, "TextMaterialType");
  c.m_tmpMaterialType = static_cast<TextMaterialType>(type);
}

}  // namespace

void RegisterLocalizationLuaClasses(lua::LuaEnv& env) {
  // These numbers must equal the values of the C++ Language enumeration, because the wrappers
  // above cast between the two without a lookup. If they differed, a script asking for one
  // language would store another.
  env.Enum("Language", {{"ZH_CN", 0}, {"ZH_TW", 1}, {"EN_US", 2}, {"ES", 3}, {"FR", 4}, {"DE", 5}, {"RU", 6},
                        {"KO", 7}, {"JA", 8}, {"PT", 9}, {"IT", 10}});
  // The same rule holds here: GetTextMaterialShader and m_tmpMaterialType cast these numbers
  // straight to TextMaterialType.
  env.Enum("TextMaterialType", {{"Default", 0}, {"OutlineWhite", 1}, {"YellowArtText", 2}, {"Shadow", 3},
                                {"OutlineBlue", 4}, {"OutlineSmallActivityWindow", 5}, {"OutlineGreen", 6},
                                {"OutlineBrown", 7}, {"Alchemy", 8}, {"OutlinePurple", 9},
                                {"OutlineActivityVip", 10}});
  // Members that take or return an enumeration are bound through the wrappers above, which convert
  // and check the numbers; the others are bound directly. A new member with a Language or
  // TextMaterialType in its signature needs such a wrapper.
  env.Class<LocalizationModel>("LocalizationModel")
      .Note("`LocalizationModel` is reached by scripts in addition to the classes the host used to expose: the "
            "game checks `Isloaded` and picks the language through it.")
      .Base<engine::Behaviour>()
      .StaticProperty<&Model>("Instance")
      .Method<&Init>("Init")
      .Method<&TryUpdateLanguage>("TryUpdateLanguage")
      .Method<&LocalizationModel::ChangeLanguageWithString>("ChangeLanguageWithString")
      .Method<&ChangeLanguage>("ChangeLanguage")
      .Method<&CurLanguage>("GetCurLanguage")
      .Method<&LocalizationModel::GetCurLanguageInString>("GetCurLanguageInString")
      .Method<&LanguageOptions>("GetLanguageOptions")
      .Method<&LocalizationModel::GetLanguageAbbreviation>("GetLanguageAbbreviation")
      .Method<&LocalizationModel::GetTextShortName>("GetTextShortName")
      .Method<&LocalizationModel::IsLanguageCJK>("IsLanguageCJK")
      .Method<&MaterialShader>("GetTextMaterialShader")
      .Property<&FontFamily>("fontFamily")
      .Property<&HasMeshProFont>("hasMeshProFont")
      .Property<&ShownLanguage>("curRealShowLanguage")
      .Property<&LocalizationModel::bold>("bold")
      .Property<&LocalizationModel::Isloaded>("Isloaded")
      .StaticProperty<&CachedLanguage>("CachedLanguage")
      .StaticMethod<&LocalizationModel::GetTitleLogo>("GetTitleLogo")
      .StaticMethod<&FromString>("FromString");
  // A component added from a script has run its creation steps before its fields are set: set
  // them, then call Refresh.
  env.Class<LocalizationComponent>("LocalizationComponent")
      .Base<engine::Behaviour>()
      .StaticMethod<&GetLocalization>("Get")
      .StaticMethod<&AddLocalization>("Add")
      .Field<&LocalizationComponent::m_text>("m_text")
      .Field<&LocalizationComponent::m_richText>("m_richText")
      .Field<&LocalizationComponent::m_richText3D>("m_richText3D")
      .Property<&MaterialType, &SetMaterialType>("m_tmpMaterialType")
      .Field<&LocalizationComponent::m_localizeFont>("m_localizeFont")
      .Field<&LocalizationComponent::m_key>("m_key")
      .Field<&LocalizationComponent::m_useEngineBestFit>("m_useEngineBestFit")
      .Field<&LocalizationComponent::m_setAutoRichBold>("m_setAutoRichBold")
      .Field<&LocalizationComponent::m_params>("m_params")
      .Field<&LocalizationComponent::m_bBestFit>("m_bBestFit")
      .Field<&LocalizationComponent::m_strText>("m_strText")
      .Property<&LocalizationComponent::fitCount>("fitCount")
      .Method<&LocalizationComponent::Refresh>("Refresh")
      .Method<&LocalizationComponent::UpdateFont>("UpdateFont");
  // GetText is one script name over seven functions, one for each count from no format arguments
  // to six. Accepting a seventh means adding another TextN instantiation to the list.
  env.Class<GameTextModel>("GameTextModel")
      .Base<engine::Behaviour>()
      .StaticProperty<&Texts>("Instance")
      .Method<&TextInit>("Init")
      .Method<&LoadLocalTextAsync>("LoadLocalTextAsync")
      .Method<&ReloadLocalText>("ReloadLocalText")
      .Method<&GameTextModel::LoadCdnText>("LoadCdnText")
      .Method<&GameTextModel::GetCdnTextFileKey>("GetCdnTextFileKey")
      .Method<&LoadText>("LoadText")
      .Method<&GameTextModel::Clear>("Clear")
      .Method<&GameTextModel::HasText>("HasText")
      .Method<&Text0, &TextN<F>, &TextN<F, F>, &TextN<F, F, F>, &TextN<F, F, F, F>, &TextN<F, F, F, F, F>,
              &TextN<F, F, F, F, F, F>>("GetText");
}

}  // namespace vorlan
