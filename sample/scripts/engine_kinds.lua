-- A driving script for two engine kinds: a recycling list of 1,000 rows (every tenth row twice
-- as tall, measured by Lua) scrolled to its end a screen a frame, and the sample's hero skeleton
-- from the content playing two tracks, walking on one and waving on the other, with their
-- events reaching Lua. It ends with an error naming the first thing that does not hold.
--   vorlan-host --run sample/scripts/engine_kinds.lua
local check, waitFor = Script.Checks("[kinds]")

coroutine.yield()

-- The list: a 300 x 400 viewport, rows 40 high (80 for every tenth), 40 kept beyond each edge.
local root = Engine.SceneObject.Create("KindsCanvas")
Engine.RectTransform.Add(root)
Engine.Canvas.Add(root)
local listObject = Engine.SceneObject.Create("List")
listObject.transform.parent = root.transform
Engine.RectTransform.Add(listObject):SetSizeDelta(300, 400)
local list = Engine.RecyclingView.Add(listObject)
list:SetItemSize(300, 40)
list.margin = 40
local rows = {}
for i = 1, 1000 do rows[i] = "row " .. i end
list:SetMeasure(function(index) return index % 10 == 0 and 80 or 40 end)
local made = 0
list:SetCreate(function()
  made = made + 1
  local item = Engine.SceneObject.Create("Row")
  Engine.RectTransform.Add(item)
  Engine.Text.Add(item)
  return item
end)
local shownRows = 0
list:SetBind(function(item, index)
  Engine.Text.Get(item.sceneObject).text = rows[index]
  shownRows = shownRows + 1
end)
list:SetItemCount(#rows)
check(list.firstShown == 1 and list.shownCount <= 13, ("rows shown at the start: %d"):format(list.shownCount))
check(list.contentLength == 900 * 40 + 100 * 80, "the measured rows add up")

local frames = 0
while list.scrollPosition < list.maxScroll do
  list:ScrollBy(400)
  frames = frames + 1
  coroutine.yield()
end
check(list.lastShown == 1000, "scrolled to the last row, got " .. list.lastShown)
local last = list:GetItem(1000)
check(last and last.index == 1000 and Engine.Text.Get(last.sceneObject).text == "row 1000", "the last row's item")
check(made == list.createdCount and made <= 13, ("items made for 1,000 rows: %d"):format(made))
list:JumpTo(500)
check(list.firstShown <= 500 and list:GetItem(500).index == 500, "jump to row 500")

-- The skeleton and its sprite sheet from the content.
local data, sheet, loads = nil, nil, 0
Engine.SkeletonData.Load("Assets/Skeletons/hero.json", function(d) data, loads = d, loads + 1 end)
Engine.SkeletonData.LoadSheet("Assets/Skeletons/hero_sheet.spriteatlas", function(a) sheet, loads = a, loads + 1 end)
waitFor(function() return loads == 2 end, 300, "the skeleton and its sheet")
check(data and sheet, "the skeleton and its sheet loaded")
check(data.boneCount == 5 and math.abs(data:GetMixDuration("walk", "run") - 0.2) < 1e-6, "the skeleton data")

local hero = Engine.SceneObject.Create("Hero")
local renderer = Engine.SkeletonRenderer.Add(hero)
renderer:SetAtlas(sheet)
renderer:SetSkeletonData(data)
local state = renderer.state
local events = {}
state:SetOnEvent(function(entry, name, int) events[#events + 1] = ("%s:%s:%d"):format(entry.animationName, name, int) end)
local walk = state:SetAnimation(0, "walk", true)
local wave = state:SetAnimation(1, "wave", false)
local waved = false
wave:SetOnComplete(function(entry) waved = entry.trackIndex == 1 end)
waitFor(function() return waved end, 600, "the wave to complete")
local seen = table.concat(events, " ")
check(seen:find("walk:step:1", 1, true) and seen:find("wave:shout:0", 1, true), "events reached Lua: " .. seen)
check(walk.trackTime >= 1 and not wave.loop, "both tracks played")
local skeleton = renderer.skeleton
check(table.concat(skeleton:GetDrawOrder(), ",") == "arm,leg,torso", "the wave's draw order")
check(skeleton:GetAttachment("arm") == "" and renderer.quadCount == 2, "the arm's attachment is hidden at the end")
local hip = skeleton:FindBone("hip")
check(hip.worldY >= 54 and hip.worldY <= 58, "walk lifts the hip, got " .. hip.worldY)
local slot = renderer:GetQuad(1)
check(slot == "leg", "the leg is drawn first after the arm is hidden, got " .. tostring(slot))

Engine.Log.Info(("[kinds] %d frames to the end of the list, %d binds, %d events"):format(frames, shownRows, #events))
Engine.Log.Info("[kinds] list and skeleton done")
print("[kinds] ok")
