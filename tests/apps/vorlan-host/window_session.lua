-- Drives the windowed host for the display tests: once the island window shows, time stops (so
-- every later frame draws the same pixels), the frame is written to window.png in the data
-- directory (the line "[window] frame captured" on stderr tells), and the script waits (bounded)
-- for a click on Play that comes through the X server.
local MainWindow = require "UI.MainWindow"

local frames = 0
while not MainWindow.window and frames < 1800 do
  coroutine.yield()
  frames = frames + 1
end
assert(MainWindow.window, "the island window never loaded")
coroutine.yield()  -- laid out
Engine.Time.timeScale = 0
coroutine.yield()
coroutine.yield()
assert(ScreenCapture.CaptureScreenshot("window.png"), "the frame was not written")
Engine.Log.Info("[window] frame captured")

frames = 0
while MainWindow.clicks == 0 and frames < 1800 do
  coroutine.yield()
  frames = frames + 1
end
assert(MainWindow.clicks > 0, "no click reached the Play button")
Engine.Log.Info("[window] done")
