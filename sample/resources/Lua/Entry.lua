-- Entry chunk of the sample game (chunk name "Main"): defines the globals the host calls.
local Main

function RequireLuaMainThread()
  Main = require "Main"
end

function InitGMThreaded()
  -- Global managers that need no engine objects would start here.
end

function InitGMMainThread()
  print("[Sample] global managers ready")
end

-- Tables of LuaComponent types: the module of that name, instantiated for the scene object.
function CreateLuaComponentByName(sceneObject, typeName)
  local class = require(typeName)
  return class.new(sceneObject)
end

local frames = 0
local exitAfterFrames = 90
local waitAtMostFrames = 480  -- for the game's background work, before leaving anyway
local left = false

function Start()
  print("[Sample] Start: Lua has the game")
  Main.Start()
  local greeter = Engine.SceneObject.Create("Greeter")
  greeter:AddLuaComponent("Game.Greeter")
end

function LuaUpdate(deltaTime)
  frames = frames + 1
  -- A driving script (vorlan-host --run) decides when the game ends.
  local ready = frames >= exitAfterFrames and (not Main.Busy() or frames >= waitAtMostFrames)
  if ready and not left and not VORLAN_SCRIPTED then
    left = true
    print(string.format("[Sample] %d frames played, leaving through ApplicationManager.Exit", frames))
    ApplicationManager.Instance:EnterGame()
    ApplicationManager.Exit()
  end
end

function LuaFixedUpdate() end
function LuaLateUpdate() end
function LuaOnApplicationFocus(hasFocus) print("[Sample] focus " .. tostring(hasFocus)) end
function LuaOnApplicationPause(paused) print("[Sample] pause " .. tostring(paused)) end
function LuaDestroy() print("[Sample] Lua destroyed") end
