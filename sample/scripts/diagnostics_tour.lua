-- A driving script for the diagnostics and the window adapter: the profiler's frame rate after
-- two seconds of paced frames, a dialog adapted to a 4:3 screen, and (in test builds with
-- lua.remote_code.store_url pointing at a devserver) a Lua tree moved through the test file
-- store. Ends with an error naming the first thing that does not hold.
--   vorlan-host --run sample/scripts/diagnostics_tour.lua
local function check(condition, what)
  if not condition then error("[diag] " .. what, 2) end
end
local function waitFor(done, frames, what)
  for _ = 1, frames do
    if done() then return end
    coroutine.yield()
  end
  error("[diag] waited too long for " .. what, 2)
end

-- The Lua test window the remote code tool reports to, from the sample's Lua.
local window = require("UI.TestLuaRemoteWindow").Open()
window.Reset()

-- The frame rate: the boot scene's profiler measures paced frames for two seconds.
local started = Engine.Time.realtimeSinceStartup
waitFor(function() return Engine.Time.realtimeSinceStartup - started >= 2.0 end, 600, "two seconds of frames")
local fps = InGameProfiler.roundFps
print("[diag] roundFps " .. fps)
check(fps >= 55 and fps <= 61, "roundFps " .. fps .. " is within 55..61")
check(InGameProfiler.resolution.x == Engine.Screen.width, "resolution is the screen's")
check(InGameProfiler.gpu == "Headless", "the headless graphics device")

-- The boot scene's overlay, shown in test builds: frame rate, memory and threads.
local overlay = Engine.SceneObject.Find("TestOverlay")
if overlay ~= nil and overlay.activeInHierarchy then
  local function textOf(name) return Engine.Text.Get(Engine.SceneObject.Find(name)).text end
  print("[diag] overlay: " .. textOf("FpsText") .. " | " .. textOf("MemText") .. " | " .. textOf("ThreadText"))
  -- The overlay may run before the profiler in a frame: a figure one window old is fine.
  local shown = tonumber(textOf("FpsText"))
  check(shown ~= nil and shown >= 55 and shown <= 61, "the overlay shows the frame rate")
  check(textOf("MemText"):find("mb$") ~= nil, "the overlay shows the memory")
  check(textOf("FPS"):find("FPS:%d+$") ~= nil, "the FPS label shows the frame rate")
end

-- A dialog with an oversized left avatar on a 4:3 screen.
Engine.Screen.SetResolution(1024, 768)
local function rect(name, width, anchorX)
  local r = Engine.RectTransform.Add(Engine.SceneObject.Create(name))
  r:SetAnchorMin(anchorX, 0.5)
  r:SetAnchorMax(anchorX, 0.5)
  r:SetSizeDelta(width, 600)
  return r
end
local root = rect("DialogRoot", 1706, 0.5)
local adapter = WindowAdapter.Add(root.sceneObject)
adapter.m_scaleRootTrans = root
adapter.m_contentTrans = rect("DialogContent", 1000, 0.5)
local avatar = rect("DialogAvatar", 800, 0)
adapter.m_leftAvatarTrans = avatar
adapter:Adapt()
adapter:Adapt()  -- again: no drift
print(string.format("[diag] dialog at 4:3: root %.3f avatar %.3f", WindowAdapter.ScaleXOf(root), WindowAdapter.ScaleXOf(avatar)))
check(math.abs(WindowAdapter.ScaleXOf(root) - 0.6) < 1e-3, "the dialog's root at its minimum scale")
check(math.abs(WindowAdapter.ScaleXOf(avatar) - 0.6) < 1e-3, "the avatar at its minimum scale")
Engine.Screen.SetResolution(1280, 720)

-- A Lua tree through the test file store.
if LuaRemoteHelper ~= nil and LuaRemoteHelper.cdnUrl ~= "" then
  local uploaded
  LuaRemoteHelper.UploadLuaFile(function(ok, err) uploaded = {ok, err} end, "run/tour")
  waitFor(function() return uploaded ~= nil end, 1200, "the upload")
  check(uploaded[1], "the upload succeeded: " .. tostring(uploaded[2]))
  local helper = LuaRemoteHelper.Instance
  helper:DownloadLuaCode(LuaRemoteHelper.cdnUrl .. "/Vorlan/Codes/run/tour")
  waitFor(function() return not helper.downloading end, 1200, "the download")
  check(window.downloaded, "OnDownloadSuccessful was called: " .. window.Text())
  print("[diag] remote code: " .. window.Text())
end
print("[diag] diagnostics tour done")
