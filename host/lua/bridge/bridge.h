#pragma once
// The Lua object bridge: environments, references and typed calls, class registration, events.
#include "host/lua/bridge/lua_class.h"
#include "host/lua/bridge/lua_core.h"
#include "host/lua/bridge/lua_env.h"
#include "host/lua/bridge/lua_event.h"
#include "host/lua/bridge/lua_optional.h"
#include "host/lua/bridge/lua_ref.h"
#include "host/lua/bridge/lua_stack.h"
