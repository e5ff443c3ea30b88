-- Reads the shown language and a formatted game text, chooses German, applies it and reads the
-- German texts; the choice is stored, so the next start on the same data directory is German.
--   vorlan-host --run sample/scripts/language_switch.lua
local check, waitFor = Script.Checks("[language]")

coroutine.yield()
local model = LocalizationModel.Instance
local texts = GameTextModel.Instance
check(model ~= nil and texts ~= nil, "the boot scene's LocalizationModel and GameTextModel")
waitFor(function() return model.Isloaded end, 300, "Isloaded")

local shown = model:GetCurLanguageInString()
check(model:GetCurLanguage() == LocalizationModel.FromString(shown), "GetCurLanguage matches its name")
check(#model:GetLanguageOptions() == 11, "eleven languages configured")
check(model:GetTextShortName() ~= nil, "a text file for the shown language")
local coins = texts:GetText(" MSG_COINS ", 1234)
check(coins:find("1234", 1, true) ~= nil, "a formatted text: " .. coins)
check(texts:GetText("No_Such_Key", 1) == "no_such_key", "a missing key reads as its normal form")
print(("[language] shown %s (%s): %s"):format(shown, model:GetLanguageAbbreviation(shown), coins))

model:ChangeLanguageWithString("DE")
check(model:GetCurLanguageInString() == "DE", "the choice is DE")
check(model:GetLanguageAbbreviation("DE") == "de", "DE's abbreviation")
local applied
model:TryUpdateLanguage(function(ok) applied = ok end)
waitFor(function() return applied ~= nil end, 300, "TryUpdateLanguage")
check(applied and model.curRealShowLanguage == Language.DE, "German is shown")
check(texts:GetText("Btn_Cancel") == "Abbrechen", "German texts")
check(texts:GetText("Msg_Coins", 7) == "Du hast 7 Münzen", "a formatted German text")
check(model.bold == false and model.fontFamily ~= "", "German font loaded, not bold")
Engine.Log.Info("[language] switched to German")
