-- A driving script: the banner template (a shadow label and its text, kept in step by ArtText,
-- both bent along a curve by WarpText) gets its text and an outline from UIOutline. Widths
-- outside 0..8 change nothing. Ends with an error naming the first thing that does not hold.
--   vorlan-host --run sample/scripts/banner_tour.lua
local check, waitFor = Script.Checks("[banner]")

coroutine.yield()

local banner
AddressableLoader.LoadPrefab("Assets/Prefabs/Banner.prefab", nil, function(go) banner = go end)
waitFor(function() return banner ~= nil end, 300, "the banner template")

local contentObject = banner.transform:Find("Content").sceneObject
local art = ArtText.Get(contentObject)
check(art ~= nil and art.m_shadowText ~= nil and art.m_contentText ~= nil, "the template wires ArtText to both labels")
art:SetText("Islands")
check(art.m_shadowText.text == "Islands" and art.m_contentText.text == "Islands", "both labels show the banner text")

local outline = UIOutline.Get(contentObject)
check(outline ~= nil, "the template outlines the content")
outline:SetWidth(3)
outline:SetColor(0.1, 0.2, 0.6, 1)
outline:SetWidth(9)
check(outline.OutlineWidth == 3, "a width above 8 changes nothing")
local r, g, b, a = outline:GetColor()
check(math.abs(b - 0.6) < 1e-6 and a == 1, "the outline colour")
local frames = 0
waitFor(function() frames = frames + 1; return frames > 3 end, 30, "a few frames")
check(banner.transform:Find("Shadow") ~= nil, "the shadow lives")
Engine.Log.Info("[banner] tour done")
print("[banner] ok")
