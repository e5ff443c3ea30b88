-- Driven from outside over HTTP (test builds): the sample's routes of the auto-testing server
-- answer the tool, and this script adds a "/done" route and waits for the tool to call it.
-- scripts/run-autotest.sh and the host's auto-testing tests drive it with curl; "/where?path=P"
-- answers where a UI object shows on the screen and "/rename?path=P&name=N" renames one.
local check, waitFor = Script.Checks("[autotest]")
local server = AutoTestingServer.Instance
check(server ~= nil and not IsNull(server), "the boot made the auto-testing server (test build)")
check(server.listening, "the auto-testing server listens")
print("[autotest] driven through " .. server.serverUrl)

local function reply(ctx, status, text)
  ctx.status = status
  server:FillResponseWithStr(ctx, text, true)
  return true
end

-- Where a UI object's centre shows on the screen ("x y", pixels from the bottom-left), once the
-- simulated pointer has played what it was given (409 before: ask again).
local function where(ctx)
  if Engine.TestPointer.pending > 0 then return reply(ctx, 409, "simulated input still playing") end
  local object = Engine.SceneObject.Find(ctx:GetParam("path") or "")
  if object == nil or IsNull(object) then return reply(ctx, 404, "no such object") end
  local x, y, w, h = Engine.RectTransform.Get(object):GetWorldRect()
  local _, _, z = object.transform:GetPosition()
  local camera = Engine.Canvas.Get(Engine.SceneObject.Find("UIRoot(Clone)/Canvas")).eventCamera
  local p = camera:WorldToScreenPoint(Engine.Vector3(x + w / 2, y + h / 2, z))
  return reply(ctx, 200, string.format("%d %d", math.floor(p.x + 0.5), math.floor(p.y + 0.5)))
end

-- Renames an object (a build whose hierarchy changed since the recording).
local function rename(ctx)
  local object = Engine.SceneObject.Find(ctx:GetParam("path") or "")
  if object == nil or IsNull(object) then return reply(ctx, 404, "no such object") end
  object.name = ctx:GetParam("name") or object.name
  return reply(ctx, 200, object:HierarchyPath())
end

local done = false
server:SetRequestHandleFunc(function(ctx)
  if ctx.path == "/where" then return where(ctx) end
  if ctx.path == "/rename" then return rename(ctx) end
  if ctx.path ~= "/done" then return false end
  done = true
  return reply(ctx, 200, "bye")
end)
waitFor(function() return done end, 60 * 300, "a request to /done")
print("[autotest] done")
