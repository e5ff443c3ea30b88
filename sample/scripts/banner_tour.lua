-- A driving script: a banner of two labels (a shadow and its text) kept in step by ArtText,
-- outlined by UIOutline. Widths outside 0..8 change nothing. Ends with an error naming the first
-- thing that does not hold.
--   vorlan-host --run sample/scripts/banner_tour.lua
local check, waitFor = Script.Checks("[banner]")

coroutine.yield()

local root = Engine.SceneObject.Create("BannerCanvas")
Engine.RectTransform.Add(root)
Engine.Canvas.Add(root)

local function label(name)
  local object = Engine.SceneObject.Create(name)
  object.transform.parent = root.transform
  Engine.RectTransform.Add(object):SetSizeDelta(600, 120)
  return object, Engine.RichTextLabel.Add(object)
end

local shadowObject, shadow = label("Shadow")
local contentObject, content = label("Content")
local art = ArtText.Add(contentObject)
art.m_shadowText = shadow
art.m_contentText = content
art:SetText("Islands")
check(shadow.text == "Islands" and content.text == "Islands", "both labels show the banner text")

local outline = UIOutline.Add(contentObject)
outline:SetWidth(3)
outline:SetColor(0.1, 0.2, 0.6, 1)
outline:SetWidth(9)
check(outline.OutlineWidth == 3, "a width above 8 changes nothing")
local r, g, b, a = outline:GetColor()
check(math.abs(b - 0.6) < 1e-6 and a == 1, "the outline colour")
local frames = 0
waitFor(function() frames = frames + 1; return frames > 3 end, 30, "a few frames")
check(shadowObject ~= nil, "the shadow lives")
Engine.Log.Info("[banner] tour done")
print("[banner] ok")
