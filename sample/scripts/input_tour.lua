-- A driving script for test builds: hit tests and camera conversions over the sample's UIRoot
-- and island, then a recorded session of Engine.TestPointer taps and a drag that replays to a
-- true finish, with a request handler of the auto-testing server reporting the replay.
--   vorlan-host --run sample/scripts/input_tour.lua
local check, waitFor = Script.Checks("[input]")
local function near(a, b, eps) return math.abs(a - b) < (eps or 1e-3) end

waitFor(function()
  local root = Engine.SceneObject.Find("UIRoot(Clone)")
  return root ~= nil and not IsNull(root) and Engine.EventSystem.current ~= nil
end, 600, "the sample's UIRoot and an event system")
coroutine.yield()  -- one canvas update places the buttons

-- Camera conversions round-trip on the island camera (orthographic) and a perspective one.
local islandCamera = Engine.Camera.main
check(islandCamera ~= nil and islandCamera.orthographic, "the island is seen by the main camera")
local world = Engine.Vector3(2, 1, 0)
local screen = islandCamera:WorldToScreenPoint(world)
local back = islandCamera:ScreenToWorldPoint(screen)
check(near(back.x, 2) and near(back.y, 1) and near(back.z, 0), "world -> screen -> world: " .. back:ToString())
local viewport = islandCamera:WorldToViewportPoint(world)
check(near(viewport.x * Engine.Screen.width, screen.x, 0.01), "viewport and screen agree")
check(SceneCamera.IsInViewport(Engine.SceneObject.Find("House").transform), "the house is in view")

-- 2D queries: a ray from the camera through the house's pixel meets the house before the ground.
local ray = islandCamera:ScreenPointToRay(screen)
local hit = RaycastWithHit.Raycast2DWithLengthAndLayerMask(ray, math.huge, -1)
check(hit.collider ~= nil and hit.collider.sceneObject.name == "House", "the ray meets the house first")
check(Engine.Physics2D.OverlapPoint(Engine.Vector2(2, 1)) ~= nil, "a collider holds the house's point")
check(Engine.Physics2D.OverlapPoint(Engine.Vector2(30, 30)) == nil, "nothing beyond the ground")
local inside = RaycastWithHit.Raycast2D(Engine.Vector2(2, 1), Engine.Vector2(0, 0))
check(inside.collider ~= nil and inside.fraction == 0, "a zero direction is a point query")
local none = RaycastWithHit.Raycast(ray)
check(none.collider == nil, "no 3D collider on the island")

-- What lies under the shop button's centre: the button, through the UI camera.
local shop = Engine.SceneObject.Find("UIRoot(Clone)/Canvas/ShopButton")
local scale = Engine.Screen.height / 720
local shopPixel = Engine.Vector2(120 * scale, 80 * scale)
local results = Engine.EventSystem.current:RaycastAll(shopPixel)
check(#results > 0 and results[1].gameObject == shop, "the shop button is topmost under its centre")
check(results[1].module.eventCamera.sceneObject.name == "UICamera", "seen by the UI camera")

-- A request handler of the auto-testing server: "/tour" answers the replay's state.
local replayed = nil
local server = AutoTestingServer.Instance
if server ~= nil and not IsNull(server) then
  server:SetRequestHandleFunc(function(ctx)
    if ctx.path ~= "/tour" then return false end
    ctx.status = 200
    server:FillResponseWithStr(ctx, replayed == nil and "running" or tostring(replayed), true)
    return true
  end)
end

-- Record two taps on the shop and bag buttons and a drag over the island, then replay them.
local UIRoot = require("UI.UIRoot")
local manager = TestInput.QXInputManager.Instance
local blocks = {}
check(manager:StartRecord(function(block) blocks[#blocks + 1] = block end), "recording starts")
local pointer = Engine.TestPointer
pointer.Wait(2)  -- the event system switches to the recording module on the next frame
pointer.Tap(shopPixel.x, shopPixel.y)
pointer.Wait(5)
pointer.Tap(890 * scale, 510 * scale)  -- the shop window's close button
pointer.Wait(5)
pointer.Tap(320 * scale, 80 * scale)
pointer.Wait(5)
local cx, cy = Engine.Screen.width * 0.5, Engine.Screen.height * 0.75
pointer.Down(cx, cy)
for i = 1, 4 do pointer.Move(cx + 30 * i, cy) end
pointer.Up(cx + 120, cy)
waitFor(function() return pointer.pending == 0 end, 300, "the scripted pointer to play its actions")
coroutine.yield()
check(manager:StopRecord(), "recording stops")
check(#blocks == 4, "four gestures recorded, got " .. #blocks)
check((UIRoot.clicks.ShopButton or 0) == 1 and (UIRoot.clicks.BagButton or 0) == 1, "both buttons were clicked")
local script = table.concat(blocks)
print("[input] recorded:\n" .. script)
check(script:find('"state":"dragging"', 1, true) ~= nil, "the drag has dragging lines")
local dragged, _, z = islandCamera.transform:GetPosition()
check(dragged < -0.5, "dragging the ground moved the island camera, x = " .. dragged)

islandCamera.transform:SetPosition(0, 0, z)
UIRoot.clicks = {}
local finished, message = nil, nil
check(manager:StartReplay(script, function(ok, msg)
  finished, message = ok, msg
  replayed = ok
end), "the replay starts")
check(not manager:StartReplay(script), "one replay at a time")
waitFor(function() return finished ~= nil end, 60 * 60, "the replay to finish")
check(finished == true and message == "", "the replay ends true without corrections: " .. tostring(message))
check((UIRoot.clicks.ShopButton or 0) == 1 and (UIRoot.clicks.BagButton or 0) == 1, "the replay clicked both buttons")
Engine.Log.Info("[input] tour done")
