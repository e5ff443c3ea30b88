-- A driving script that builds a small UI in the running game: a canvas scaled to a height of
-- 960, a column of labels sized to their text, and a slider whose fill follows its value. It
-- ends with an error naming the first thing that does not hold.
--   vorlan-host --run sample/scripts/ui_tour.lua
local check = Script.Checks("[ui]")
local function near(a, b) return math.abs(a - b) < 1e-3 end

coroutine.yield()

local function child(parent, name)
  local object = Engine.SceneObject.Create(name)
  object.transform.parent = parent.transform
  return object, Engine.RectTransform.Add(object)
end

local root = Engine.SceneObject.Create("TourCanvas")
Engine.RectTransform.Add(root)
local canvas = Engine.Canvas.Add(root)
local scaler = Engine.CanvasScaler.Add(root)
scaler:SetReferenceResolution(1280, 960)
scaler.matchWidthOrHeight = 1

-- A column 400 wide in the top-left corner, as high as its labels.
local column, columnRect = child(root, "Column")
columnRect:SetAnchorMin(0, 1)
columnRect:SetAnchorMax(0, 1)
columnRect:SetPivot(0, 1)
columnRect:SetSizeDelta(400, 0)
local group = Engine.VerticalLayoutGroup.Add(column)
group:SetPadding(8, 8, 8, 8)
group.spacing = 6
group:SetChildForceExpand(true, false)
Engine.ContentSizeFitter.Add(column).verticalFit = Engine.ContentSizeFitter.FitMode.PreferredSize
local title = Engine.Text.Add((child(column, "Title")))
title.text = "Loading"
title.fontSize = 30
local body = Engine.Text.Add((child(column, "Body")))
body.text = "A longer line of text that wraps inside the column, so its label grows taller than one line."

-- A bar 300 wide with a fill stretched over the value's share.
local bar, barRect = child(root, "Bar")
barRect:SetSizeDelta(300, 20)
local _, fillRect = child(bar, "Fill")
fillRect:SetSizeDelta(0, 0)
Engine.Image.Add(fillRect.sceneObject)
local slider = Engine.Slider.Add(bar)
slider.fillRect = fillRect
local changes = {}
slider:AddValueChangedListener(function(value) changes[#changes + 1] = value end)
slider.value = 0.25

coroutine.yield()  -- the canvas update lays it all out

local _, _, canvasWidth, canvasHeight = Engine.RectTransform.Get(root):GetRect()
check(near(canvasHeight, 960) and near(canvasWidth, 960 * Engine.Screen.width / Engine.Screen.height),
      ("the canvas is scaled to a height of 960, got %s x %s"):format(canvasWidth, canvasHeight))
check(near(canvas.scaleFactor, Engine.Screen.height / 960), "the scale factor")
local titleHeight = title.preferredHeight
local bodyHeight = body.preferredHeight
check(titleHeight > 30 and bodyHeight > titleHeight, ("text heights %s and %s"):format(titleHeight, bodyHeight))
check(body.lineCount >= 2, "the long label wraps")
local _, _, titleWidth, titleRectHeight = Engine.RectTransform.Get(title.sceneObject):GetRect()
check(near(titleWidth, 384) and near(titleRectHeight, titleHeight), "the group sizes its labels")
local _, _, _, columnHeight = columnRect:GetRect()
check(near(columnHeight, 8 + titleHeight + 6 + bodyHeight + 8),
      ("the fitter makes the column as high as its labels, got %s"):format(columnHeight))
check(near(Engine.LayoutUtility.GetPreferredHeight(columnRect), columnHeight), "LayoutUtility agrees")
local _, _, fillWidth = fillRect:GetRect()
check(near(fillWidth, 75), "the fill covers a quarter of the bar, got " .. fillWidth)
slider.value = 1
coroutine.yield()
_, _, fillWidth = fillRect:GetRect()
check(near(fillWidth, 300) and #changes == 2 and changes[2] == 1, "the fill follows the value")
check(type(Engine.Application.systemLanguage) == "string", "the system language")

Engine.Log.Info(("[ui] text preferred height %.2f, slider fill %.0f"):format(bodyHeight, fillWidth))
Engine.Log.Info("[ui] tour done")
print("[ui] ok")
