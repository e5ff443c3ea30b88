-- The board on content downloaded after the boot: an element's animation (the body's scale and
-- the event reaching Lua), an effect until it expires, a Bezier move through a Lua timeFunc, a
-- camera pan over culling spheres and a dynamic fog area, and an element picture in UI. Ends
-- with an error naming the first thing that does not hold.
--   vorlan-host --run sample/scripts/board_tour.lua
local check, waitFor = Script.Checks("[board]")
local function near(a, b) return math.abs(a - b) < 1e-4 end

coroutine.yield()

local BoardView = require "Game.BoardView"
local ElementView = require "Game.ElementView"
waitFor(function() return BoardView.finished end, 1800, "the board")
local board = BoardView.board
check(board ~= nil, "the board content downloaded and the board stands")

-- The pop animation scales the body to 1.5; its event at 0.25 s reaches the element's Lua table.
local element = board.elements[1]
local animation = ElementAnimation.Get(element)
waitFor(function() return not animation:IsPlaying(element) end, 300, "the pop animation")
local sx, sy = element.transform:Find("Body"):GetLocalScale()
check(near(sx, 1.5) and near(sy, 1.5), "the pop ends at scale 1.5, got " .. sx .. " x " .. sy)
local events = table.concat(ElementView.received, " ")
check(events:find("Element1:pop", 1, true) ~= nil, "the animation event reached Lua: " .. events)

-- An effect with particles plays under the element and goes back when its particles stop.
local player = ElementEffectPlayer.Get(element)
check(player:PlayEffect(0) > 0, "PlayEffect(0) gives an id")
check(player:PlayEffect(-1) == -1, "a negative index gives -1")
local sawParticles = false
waitFor(function()
  local fx = element.transform:Find("Sparkle")
  local particles = fx and Engine.ParticleSystem.Get(fx.sceneObject)
  if particles and particles.particleCount > 0 then sawParticles = true end
  return sawParticles and player.effectCount == 0
end, 600, "the effect to emit and expire")

-- A managed Bezier move ends exactly at its target, eased by a Lua function.
local mover = board.elements[3]
local eased, arrived = 0, false
BezierMoveManager.Instance:MoveTo(mover, Engine.Vector2(2, 0), Engine.Vector2(4, -2), 0.4, Engine.Vector2(2, 2),
    Engine.Vector2(4, 2), false, false, function() arrived = true end,
    function(t) eased = eased + 1; return t * t end)
local found, start, finish = BezierMoveManager.Instance:GetBezier(0)
check(found and start.x == 2 and finish.y == -2, "GetBezier returns the move's points")
waitFor(function() return arrived end, 300, "the Bezier move")
local x, y = mover.transform:GetLocalPosition()
check(x == 4 and y == -2 and eased > 0, "the move ends at its target through the timeFunc")

-- Culling spheres and the dynamic fog follow the camera.
local camera = Engine.Camera.main
check(camera ~= nil and camera.orthographic, "the init scene's main camera")
local spheres = MultipleCullGroupController.Add(Engine.SceneObject.Create("TourSpheres"))
spheres.Radius = 0.5
spheres:AddBoundingSphere(0, 0, 0)
spheres:AddBoundingSphere(30, 0, 0)
local changes = {}
spheres:Apply(function(index, visible) changes[#changes + 1] = index .. (visible and "+" or "-") end)
local fog = board.fog
local function numbers() return table.concat(fog:PieceNumbers(), " ") end
waitFor(function() return #changes == 1 and fog.pieceCount == 6 end, 300, "the first report and the fog in view")
check(changes[1] == "0+", "the first report has the sphere in view")
check(numbers() == "100 101 102 103 104 105", "the fog pieces in view: " .. numbers())
camera.transform:SetPosition(30, 0, -10)
waitFor(function() return #changes == 3 and fog.pieceCount == 2 end, 300, "the pan to the right")
check(table.concat(changes, " ") == "0+ 0- 1+", "one change per crossing: " .. table.concat(changes, " "))
check(numbers() == "200 201", "the far pieces with their own numbers: " .. numbers())
camera.transform:SetPosition(0, 0, -10)
waitFor(function() return fog.pieceCount == 6 end, 300, "the pan back")
check(numbers() == "100 101 102 103 104 105", "the pieces come back with their numbers: " .. numbers())
spheres:Clear()

-- An element picture in UI fades in.
local canvas = Engine.SceneObject.Create("TourCanvas")
Engine.RectTransform.Add(canvas)
Engine.Canvas.Add(canvas)
local icon = Engine.SceneObject.Create("TourIcon")
icon.transform.parent = canvas.transform
Engine.RectTransform.Add(icon)
local image = Engine.Image.Add(icon)
local view = ElementInUI.Add(icon)
view.content = image
local shown = false
view:Init("coin_small", true, function() shown = true end)
waitFor(function() return shown and not view.bLoading end, 300, "the element in UI")
check(image.sprite ~= nil, "the UI picture has the element's sprite")
waitFor(function() return select(4, image:GetColor()) == 1 end, 120, "the picture's fade-in")

Engine.Log.Info("[board] tour done")
print("[board] ok")
