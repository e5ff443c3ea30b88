-- A driving script: the audio player's effects played, muted and stopped (one still loading),
-- the music channel, and an avatar loaded from a web address twice with one download. The
-- address "https://img.vorlan.invalid/..." reaches a server through ui.remote_image_redirect.
-- Ends with an error naming the first thing that does not hold.
--   vorlan-host --run sample/scripts/media_tour.lua
local check, waitFor = Script.Checks("[media]")

coroutine.yield()
local player = AudioPlayer.Instance
check(player ~= nil, "the boot scene has the audio player")
local click = DataResource.GetConfigMap("AudioFileConfig"):GetConfig("click")
check(click ~= nil, "the click entry of AudioFileConfig")

local looping = player:Play(click, true)
local once = player:Play(click, false)
check(once == looping + 1, "effect ids grow by one")
player:Stop(looping) -- still loading: it never starts
player.effectMute = true
check(player.effectMute, "effects muted")
local frames = 0
waitFor(function() frames = frames + 1; return frames > 30 end, 60, "a few frames")
player.effectMute = false
player:StopAll()

local clickOgg = DataResource.GetConfigMap("AudioFileConfig"):GetConfig("click_ogg")
check(clickOgg ~= nil, "the Ogg Vorbis click of AudioFileConfig")
check(player:Play(clickOgg, false) == once + 1, "an Ogg Vorbis effect plays")

player:PlayBGM(click)
player.bgmMute = true
check(player.bgmMute, "music muted")
player:StopBGM()
player.bgmMute = false

local url = "https://img.vorlan.invalid/avatar/42.png"
local answers = {}
local function answer(ok, sprite, code) answers[#answers + 1] = {ok = ok, sprite = sprite, code = code} end
LoadUrlImage.Instance:LoadSprite(url, answer)
LoadUrlImage.Instance:LoadSprite(url, answer, true)
waitFor(function() return #answers == 2 end, 600, "the avatar")
for _, a in ipairs(answers) do
  check(a.ok and a.code == 0 and a.sprite ~= nil, "the avatar arrived for both calls")
end
LoadUrlImage.Instance:LoadSprite(url, answer)
check(#answers == 3 and answers[3].sprite.rect.width == answers[1].sprite.rect.width, "the cache answers at once")

-- The avatar dialog: its template's window adapter fits it to a 4:3 screen, the avatar shows
-- the loaded picture.
local dialog
GameObjectPool.Instance:LoadPrefab("Assets/Prefabs/AvatarDialog.prefab", nil, function(go) dialog = go end)
waitFor(function() return dialog ~= nil end, 300, "the avatar dialog")
local adapter = WindowAdapter.Get(dialog)
check(adapter ~= nil and adapter.m_leftAvatarTrans ~= nil, "the dialog's template wires its window adapter")
local avatarImage = Engine.Image.Get(adapter.m_leftAvatarTrans.sceneObject)
avatarImage.sprite = answers[1].sprite
check(avatarImage.sprite.rect.width == answers[1].sprite.rect.width, "the avatar shows the loaded picture")
local width, height = Engine.Screen.width, Engine.Screen.height
Engine.Screen.SetResolution(1024, 768)
adapter:Adapt()
local rootScale = WindowAdapter.ScaleXOf(adapter.m_scaleRootTrans)
local avatarScale = WindowAdapter.ScaleXOf(adapter.m_leftAvatarTrans)
Engine.Screen.SetResolution(width, height)
print(("[media] avatar dialog at 4:3: root %.3f avatar %.3f"):format(rootScale, avatarScale))
check(math.abs(rootScale - 0.6) < 1e-3, "the dialog at its minimum scale on 4:3")
check(avatarScale >= 0.6 - 1e-3 and avatarScale <= 1 + 1e-3, "the avatar within its scales")
print(("[media] effects %d and %d, avatar %dx%d"):format(looping, once, answers[1].sprite.rect.width,
  answers[1].sprite.rect.height))
Engine.Log.Info("[media] tour done")
