-- A driving script that captures the running game: the island window as a PNG file in the
-- writable data directory and as a texture encoded in memory; a path leaving that directory is
-- refused.   vorlan-host --run sample/scripts/screenshots.lua
local check = Script.Checks("[screenshots]")
local MainWindow = require "UI.MainWindow"

local frames = 0
while not MainWindow.window and frames < 600 do
  coroutine.yield()
  frames = frames + 1
end
check(MainWindow.window ~= nil, "the island window loaded")
coroutine.yield()  -- laid out

check(ScreenCapture.CaptureScreenshot("screens/islands.png"), "the frame is written")
check(not ScreenCapture.CaptureScreenshot("../outside.png"), "a path out of the data directory is refused")
local texture = ScreenCapture.CaptureScreenshotAsTexture()
local png = texture:EncodeToPNGData()
check(png ~= nil and png:sub(2, 4) == "PNG" and #png > 1000, "the frame encodes as PNG")
Engine.Log.Info(("[screenshots] frame captured, %d bytes"):format(#png))
