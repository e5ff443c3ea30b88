-- A driving script for the rich-text label: a font asset naming its Latin, CJK and symbol files,
-- a label with nested tags and CJK text, another cut with an ellipsis, one auto-sized, and a
-- four-corner gradient. It ends with an error naming the first thing that does not hold.
--   vorlan-host --run sample/scripts/rich_text.lua
local check = Script.Checks("[richtext]")

coroutine.yield()

local font = Engine.RichTextFont.FromDescriptor([[{"familyName": "Labels", "pointSize": 20,
  "file": "system:DejaVuSans.ttf", "boldFile": "system:DejaVuSans-Bold.ttf",
  "fallbacks": ["system:NotoSansCJK-Regular.ttc#Noto Sans CJK SC", "system:DejaVuMathTeXGyre.ttf"]}]])
check(font and font.file == "system:DejaVuSans.ttf" and #font:GetFallbacks() == 2, "the font asset names its files")
check(Engine.RichTextFont.FromDescriptor("{not json") == nil, "a malformed descriptor is refused")

local root = Engine.SceneObject.Create("RichTextCanvas")
Engine.RectTransform.Add(root)
Engine.Canvas.Add(root)
local function label(name, w, h)
  local o = Engine.SceneObject.Create(name)
  o.transform.parent = root.transform
  Engine.RectTransform.Add(o):SetSizeDelta(w, h)
  local l = Engine.RichTextLabel.Add(o)
  l:SetFont(font)
  l.fontSize = 20
  return l
end

local title = label("Title", 420, 60)
title.alignment = Engine.TextAnchor.MiddleCenter
title:SetText("<b>获得</b> <color=#ffcc00ff>1234</color> 金币 <i>∑</i> </b><wave>")
check(title.lineCount == 1, "the title is one line, got " .. title.lineCount)
check(title.preferredWidth > 100 and title.preferredHeight > 20, "the title's preferred size")

local cut = label("Cut", 120, 30)
cut.enableWordWrapping = false
cut.overflowMode = Engine.TextOverflowModes.Ellipsis
cut:SetText("a line much too long for its box")
check(cut.truncated and cut.lineCount == 1, "the long line ends in an ellipsis")

local fitted = label("Fitted", 150, 50)
fitted.enableAutoSizing = true
fitted.fontSizeMin, fitted.fontSizeMax = 8, 60
fitted:SetText("fits in the box")
check(fitted.shownFontSize > 8 and fitted.shownFontSize < 60, "auto-sized to " .. fitted.shownFontSize)

local gradient = Engine.VertexGradient()
gradient:SetTopLeft(1, 0, 0, 1)
gradient:SetBottomRight(0, 0, 1, 1)
title.enableVertexGradient = true
title:SetColorGradient(gradient)
title:ForceMeshUpdate()
local r, g, b = title:GetColorGradient():GetBottomRight()
check(r == 0 and g == 0 and b == 1, "the gradient is kept")

coroutine.yield()  -- drawn with the frame
Engine.Log.Info(("[richtext] title %.0f x %.0f, %d characters"):format(title.preferredWidth, title.preferredHeight,
                                                                      title.characterCount))
Engine.Log.Info("[richtext] label done")
print("[richtext] ok")
