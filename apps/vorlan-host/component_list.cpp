/*
 * Gathers the registration calls of the engine and host modules in two places: one function that
 * registers component types right away, and one that returns the Lua class registrations as a list
 * to be run later against a given Lua environment. Neither calls the other, so a module with both
 * components and Lua classes, such as the pool or the board, has an entry in each. The
 * registrations themselves live in the modules; only the selection and the order are decided here.
 */
#include "apps/vorlan-host/host_app.h"
#include "apps/vorlan-host/lua_screen_capture.h"
#include "host/autotest/auto_testing_server.h"
#include "host/audio/audio_player.h"
#include "host/audio/lua_audio.h"
#include "host/url_image/load_url_image.h"
#include "host/url_image/lua_url_image.h"
#include "host/autotest/lua_autotest.h"
#include "host/input/lua_input.h"
#include "engine/ui/ui_components.h"
#include "host/board/board_components.h"
#include "host/ui/lua_ui_widgets.h"
#include "host/ui/ui_widget_components.h"
#include "host/board/lua_board.h"
#include "host/boot/application_manager.h"
#include "host/boot/force_restart_window.h"
#include "host/boot/lua_boot.h"
#include "host/content/lua_atlas.h"
#include "host/content/lua_content.h"
#include "host/content/sprite_atlas_loader.h"
#include "host/content/lua_data_resource.h"
#include "host/diagnostics/lua_diagnostics.h"
#include "host/diagnostics/lua_profiler.h"
#include "host/diagnostics/lua_remote_code.h"
#include "host/ui/lua_host_ui.h"
#include "host/ui/window_adapter.h"
#include "host/net/lua_net.h"
#include "host/storage/lua_storage.h"
#include "host/platform/lua_platform.h"
#include "host/platform/lua_sdk.h"
#include "host/pool/game_object_pool.h"
#include "host/pool/lua_pool.h"
#include "host/localization/localization_component.h"
#include "host/localization/localization_model.h"
#include "host/localization/lua_localization.h"
#include "host/preinit/lua_preinit.h"
#include "host/preinit/pre_init_view.h"
#include "host/lua/lua_lua.h"
#include "host/lua/lua_motion.h"
#include "host/lua/lua_extensions.h"
#include "host/lua/lua_ui.h"
#include "host/lua/lua_kinds.h"
#include "host/lua/lua_engine_kinds.h"
#include "engine/skeletal/skeleton_renderer.h"
#include "host/content/download_manager.h"
#include "host/diagnostics/cs_error_monitor.h"
#include "host/lua/lua_component_types.h"
#include "host/net/net_lib_manager.h"

namespace vorlan {

// The one list of component types that scene and template descriptions may name.
void RegisterComponentTypes() {
  // The engine's own types come first, then the host's. Each call is explicit and returns nothing
  // that is checked here, so a module left out still compiles and its types are simply not
  // registered by this function. A direct call also makes the linker keep the module's code when
  // it comes from a static library, which a self-registering global would not ensure.
  engine::RegisterUiComponents();
  engine::skeletal::RegisterSkeletalComponents();
  RegisterBootComponents();
  RegisterStartupUiComponents();
  NetLib::RegisterNetComponents();
  RegisterDiagnosticsComponents();
  RegisterDeliveryComponents();
  RegisterSpriteAtlasComponents();
  RegisterLuaComponents();
  RegisterPoolComponents();
  RegisterLocalizationComponents();
  RegisterAutoTestComponents();
  RegisterPreInitComponents();
  // A different function from RegisterLocalizationComponents above, despite the one-letter
  // difference; removing either as a duplicate would lose its registration.
  RegisterLocalizationComponent();
  RegisterAudioPlayerComponents();
  RegisterUrlImageComponents();
  RegisterBoardComponents();
  // Separate from RegisterDiagnosticsComponents above; both calls are needed.
  RegisterDiagnosticsOverlayComponents();
  RegisterHostUiComponents();
  RegisterInputComponents();
  RegisterUiWidgetComponents();
}

}  // namespace vorlan

namespace vorlan {

// Builds a new list on each call and registers nothing itself: the work happens when the caller
// invokes an entry. The lambdas capture nothing and get the environment as an argument, so one
// list can be applied to several environments, and it stays valid after any of them is gone.
std::vector<std::function<void(lua::LuaEnv&)>> LuaRegistrationList() {
  // A caller that walks the list from the front runs the entries in the order written, starting
  // with the Lua subsystem classes. A new binding needs its own entry here; forgetting it gives no
  // compile error, and the gap shows only when a script uses the class.
  return {
      [](lua::LuaEnv& env) { RegisterLuaSubsystemClasses(env); },
      [](lua::LuaEnv& env) { RegisterMotionLuaClasses(env); },
      [](lua::LuaEnv& env) { RegisterExtensionLuaClasses(env); },
      [](lua::LuaEnv& env) { RegisterUiLuaClasses(env); },
      [](lua::LuaEnv& env) { RegisterSkeletalLuaClasses(env); },
      [](lua::LuaEnv& env) { RegisterRecyclingViewLuaClasses(env); },
      [](lua::LuaEnv& env) { RegisterEngineKindLuaClasses(env); },
      [](lua::LuaEnv& env) { RegisterBootLuaClasses(env); },
      [](lua::LuaEnv& env) { RegisterContentLuaClasses(env); },
      [](lua::LuaEnv& env) { RegisterAtlasLuaClasses(env); },
      [](lua::LuaEnv& env) { RegisterPoolLuaClasses(env); },
      [](lua::LuaEnv& env) { RegisterDataResourceLuaClasses(env); },
      [](lua::LuaEnv& env) { RegisterNetLuaClasses(env); },
      [](lua::LuaEnv& env) { RegisterStorageLuaClasses(env); },
      [](lua::LuaEnv& env) { RegisterDiagnosticsLuaClasses(env); },
      [](lua::LuaEnv& env) { RegisterProfilerLuaClasses(env); },
      [](lua::LuaEnv& env) { RegisterRemoteCodeLuaClasses(env); },
      [](lua::LuaEnv& env) { RegisterHostUiLuaClasses(env); },
      [](lua::LuaEnv& env) { RegisterPlatformLuaClasses(env); },
      [](lua::LuaEnv& env) { RegisterSdkLuaClasses(env); },
      [](lua::LuaEnv& env) { RegisterLocalizationLuaClasses(env); },
      [](lua::LuaEnv& env) { RegisterAutoTestLuaClasses(env); },
      [](lua::LuaEnv& env) { RegisterPreInitLuaClasses(env); },
      [](lua::LuaEnv& env) { RegisterAudioLuaClasses(env); },
      [](lua::LuaEnv& env) { RegisterUrlImageLuaClasses(env); },
      [](lua::LuaEnv& env) { RegisterInputLuaClasses(env); },
      [](lua::LuaEnv& env) { RegisterScreenCaptureLuaClass(env); },
      [](lua::LuaEnv& env) { RegisterUiWidgetLuaClasses(env); },
      [](lua::LuaEnv& env) { RegisterBoardLuaClasses(env); },
  };
}

}  // namespace vorlan
