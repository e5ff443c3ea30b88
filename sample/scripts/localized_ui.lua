-- A localised UI from a script: reads the shown language and a formatted game text, builds a
-- canvas with a localised label sized to its text (its preferred height) and a slider whose
-- value a tween drives, runs a sequence, then chooses German and restarts the game for it. The
-- choice is stored, so the next start on the same data directory shows German.
--   vorlan-host --run sample/scripts/localized_ui.lua
local check, waitFor = Script.Checks("[localized]")
local function near(a, b) return math.abs(a - b) < 1e-3 end

coroutine.yield()
local model, texts = LocalizationModel.Instance, GameTextModel.Instance
check(model ~= nil and texts ~= nil, "the boot scene's LocalizationModel and GameTextModel")
waitFor(function() return model.Isloaded end, 300, "Isloaded")
local shown = model:GetCurLanguageInString()
local coins = texts:GetText("Msg_Coins", 1234)
check(coins:find("1234", 1, true) ~= nil, "a formatted text: " .. coins)
print(("[localized] shown %s: %s"):format(shown, coins))

local function child(parent, name)
  local object = Engine.SceneObject.Create(name)
  object.transform.parent = parent.transform
  return object, Engine.RectTransform.Add(object)
end

local root = Engine.SceneObject.Create("LocalizedCanvas")
Engine.RectTransform.Add(root)
Engine.Canvas.Add(root)
local scaler = Engine.CanvasScaler.Add(root)
scaler:SetReferenceResolution(1280, 960)
scaler.matchWidthOrHeight = 1

-- A label 400 wide whose text comes from its key, as high as its text.
local labelObject, labelRect = child(root, "CoinsLabel")
labelRect:SetSizeDelta(400, 0)
local label = Engine.Text.Add(labelObject)
label.fontSize = 28
local localized = LocalizationComponent.Add(labelObject)
localized.m_text = label
localized.m_key = "Msg_Coins"
localized.m_params = {"1234"}
localized:Refresh()
check(label.text == coins, "the label shows its key's text: " .. label.text)
Engine.ContentSizeFitter.Add(labelObject).verticalFit = Engine.ContentSizeFitter.FitMode.PreferredSize

-- The loading bar: a slider eased by an EaseSlider, as the pre-init view's.
local bar, barRect = child(root, "Bar")
barRect:SetSizeDelta(300, 20)
local _, fillRect = child(bar, "Fill")
fillRect:SetSizeDelta(0, 0)
Engine.Image.Add(fillRect.sceneObject)
local slider = Engine.Slider.Add(bar)
slider.fillRect = fillRect
local ease = EaseSlider.Add(bar)
ease.m_minDuration = 0.1

coroutine.yield()  -- the canvas update lays the label out
local _, _, _, labelHeight = labelRect:GetRect()
check(label.preferredHeight > 28 and near(labelHeight, label.preferredHeight),
      ("the label is as high as its text: %s for %s"):format(labelHeight, label.preferredHeight))

-- A tween fills the bar; a sequence moves the label down and back, with a callback between.
local filled = false
Engine.Tweens.To(function() return ease:GetValue() end, function(v) ease:SetValue(v) end, 1, 0.2)
  :SetEase(Engine.Ease.Linear):OnComplete(function() filled = true end)
local order = {}
local seq = Engine.Tweens.Sequence()
seq:Append(labelRect:DOAnchorPos(0, -40, 0.1))
  :AppendCallback(function() order[#order + 1] = "moved" end)
  :Append(labelRect:DOAnchorPos(0, 0, 0.1))
  :OnComplete(function() order[#order + 1] = "back" end)
waitFor(function() return filled and #order == 2 and ease:GetValueForDisplay() == 1 end, 600,
        "the bar's tween, its easing and the sequence")
local _, _, fillWidth = fillRect:GetRect()
check(slider.value == 1 and near(fillWidth, 300), "the bar is full: " .. fillWidth)
check(order[1] == "moved" and order[2] == "back", "the sequence's order")

-- German, applied by a restart for the language.
model:ChangeLanguageWithString("DE")
check(model:GetCurLanguageInString() == "DE" and model.curRealShowLanguage ~= Language.DE or shown == "DE",
      "the choice is stored, not yet shown")
ApplicationManager.Instance:LocalizationRestart()
waitFor(function() return texts:GetText("Btn_Cancel") == "Abbrechen" end, 600, "German texts after the restart")
check(model.curRealShowLanguage == Language.DE, "German is shown")
Engine.Log.Info("[localized] restarted in German")
