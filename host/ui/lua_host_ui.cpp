#include "host/ui/lua_host_ui.h"

#include "host/lua/bridge/bridge.h"
#include "host/ui/window_adapter.h"

namespace vorlan {

void RegisterHostUiLuaClasses(lua::LuaEnv& env) {
  env.Class<WindowAdapter>("WindowAdapter")
      .Base<engine::Behaviour>()
      .Method<&WindowAdapter::Adapt>("Adapt")
      .Method<&WindowAdapter::GetDefaultAdaptScale>("GetDefaultAdaptScale")
      .Method<&WindowAdapter::RecordLeftAvatarInitState>("RecordLeftAvatarInitState")
      .Field<&WindowAdapter::m_fMinRootScale>("m_fMinRootScale")
      .Field<&WindowAdapter::m_fMinAvatarScale>("m_fMinAvatarScale")
      .Field<&WindowAdapter::m_fOuterMaxRate>("m_fOuterMaxRate")
      .Field<&WindowAdapter::m_fInnerMaskMaxRate>("m_fInnerMaskMaxRate")
      .Note("The avatar, scale-root and content rectangles are set in the window's template.");
}

}  // namespace vorlan
