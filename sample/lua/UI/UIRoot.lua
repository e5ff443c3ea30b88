-- The game's touch surfaces: "UIRoot(Clone)" holds a camera canvas (seen by "UICamera", drawn
-- above the island) with the main buttons, a shop window behind a "windowMask" dimmer and the
-- "EventLock" that swallows touches while the UI is busy; "Island" holds the island camera
-- (the main camera, with a 2D physics raycaster), ground and building colliders, and
-- "IslandInput", whose CameraDrag moves the island camera when the ground is dragged.
local UIRoot = { clicks = {} }

local kWidth, kHeight = 1280, 720

local function child(parent, name)
  local object = Engine.SceneObject.Create(name)
  object.transform.parent = parent.transform
  return object
end

local function rect(object, x, y, w, h)
  local r = Engine.RectTransform.Add(object)
  r:SetAnchorMin(0, 0)
  r:SetAnchorMax(0, 0)
  r:SetPivot(0, 0)
  r:SetAnchoredPosition(x, y)
  r:SetSizeDelta(w, h)
  return r
end

local function stretch(object)
  local r = Engine.RectTransform.Add(object)
  r:SetAnchorMin(0, 0)
  r:SetAnchorMax(1, 1)
  r:SetSizeDelta(0, 0)
  return r
end

-- A button: an image whose LuaEventTrigger counts clicks and runs onClick.
local function button(parent, name, x, y, w, h, onClick)
  local object = child(parent, name)
  rect(object, x, y, w, h)
  Engine.Image.Add(object)
  local trigger = LuaEventTrigger.Add(object)
  trigger.OnLuaPointerClick = function()
    UIRoot.clicks[name] = (UIRoot.clicks[name] or 0) + 1
    print("[UIRoot] clicked " .. name)
    if onClick then onClick() end
  end
  return object
end

local function setShown(object, shown)
  object.transform:SetLocalScaleXY(shown and 1 or 0)
end

function UIRoot.build()
  if UIRoot.root ~= nil and not IsNull(UIRoot.root) then return UIRoot end
  local uiCamera = Engine.SceneObject.Create("UICamera")
  uiCamera.transform:SetPosition(10000, 0, -100)
  local camera = Engine.Camera.Add(uiCamera)
  camera.orthographic = true
  camera.orthographicSize = kHeight / 2
  camera.depth = 1

  local root = Engine.SceneObject.Create("UIRoot(Clone)")
  local canvasObject = child(root, "Canvas")
  Engine.RectTransform.Add(canvasObject)
  local canvas = Engine.Canvas.Add(canvasObject)
  canvas.renderMode = Engine.Canvas.RenderMode.ScreenSpaceCamera
  canvas.worldCamera = camera
  canvas.planeDistance = 50
  local scaler = Engine.CanvasScaler.Add(canvasObject)
  scaler.uiScaleMode = Engine.CanvasScaler.ScaleMode.ScaleWithScreenSize
  scaler:SetReferenceResolution(kWidth, kHeight)
  scaler.matchWidthOrHeight = 1
  Engine.GraphicRaycaster.Add(canvasObject)
  OptimizedGraphicRaycaster.Add(canvasObject)

  local mask = child(canvasObject, "windowMask")
  stretch(mask)
  Engine.Image.Add(mask)
  setShown(mask, false)
  local window = child(canvasObject, "ShopWindow")
  rect(window, 340, 160, 600, 400)
  Engine.Image.Add(window)
  button(window, "CloseButton", 520, 320, 60, 60, function()
    setShown(window, false)
    setShown(mask, false)
  end)
  setShown(window, false)  -- after its children: a child placed under a scale of 0 has no place
  button(canvasObject, "ShopButton", 40, 40, 160, 80, function()
    setShown(mask, true)
    setShown(window, true)
  end)
  button(canvasObject, "BagButton", 240, 40, 160, 80)

  local lock = child(canvasObject, "EventLock")
  stretch(lock)
  Engine.Image.Add(lock)
  lock:SetActive(false)

  UIRoot.root, UIRoot.canvas, UIRoot.lock, UIRoot.window = root, canvas, lock, window
  UIRoot.buildIsland()
  return UIRoot
end

-- While locked, every touch lands on "EventLock" (and is never recorded).
function UIRoot.setLocked(locked)
  UIRoot.lock:SetActive(locked)
end

function UIRoot.buildIsland()
  local island = Engine.SceneObject.Create("Island")
  -- The island is seen by the init scene's main camera, which also shows the board; a scene
  -- without one gets an island camera of its own.
  local camera = Engine.Camera.main
  local cameraObject = camera ~= nil and camera.sceneObject or nil
  if cameraObject == nil then
    cameraObject = child(island, "IslandCamera")
    cameraObject.tag = "MainCamera"
    cameraObject.transform:SetPosition(0, 0, -10)
    camera = Engine.Camera.Add(cameraObject)
    camera.orthographic = true
    camera.orthographicSize = 5
  end
  Engine.Physics2DRaycaster.Add(cameraObject)
  SceneCamera.Add(cameraObject)

  local ground = child(island, "IslandGround")
  Engine.BoxCollider2D.Add(ground).size = Engine.Vector2(40, 40)
  local house = child(island, "House")
  house.transform:SetPosition(2, 1, -1)  -- in front of the ground
  Engine.BoxCollider2D.Add(house).size = Engine.Vector2(1.5, 1.5)
  local houseTrigger = LuaEventTrigger.Add(house)
  houseTrigger.OnLuaPointerClick = function()
    UIRoot.clicks.House = (UIRoot.clicks.House or 0) + 1
    print("[UIRoot] clicked House")
  end

  local input = child(island, "IslandInput")
  local drag = CameraDrag.Add(input)
  drag.IslandInput = input
  input:AddLuaComponent("UI.IslandInput")
  local trigger = LuaEventTrigger.Add(ground)
  trigger.OnLuaPointerDown = function(e) drag:OnDown(e) end
  trigger.OnLuaDrag = function() if trigger.current ~= nil then drag:OnDrag(trigger.current) end end
  trigger.OnLuaPointerUp = function(e) drag:OnUp(e) end
  UIRoot.island, UIRoot.islandCamera, UIRoot.drag = island, camera, drag
end

return UIRoot
