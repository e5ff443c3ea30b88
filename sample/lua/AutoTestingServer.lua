-- Routes of the auto-testing server (test builds): a test tool drives the game over HTTP.
--   GET  /status                      "up", version, frame count, screen size, the last log lines
--   GET  /record?action=start|stop    input recording; stop answers the recorded script (409 while
--                                     simulated input is still playing: ask again)
--   POST /replay?speed=N              replays the script in the body (or the last recording)
--   GET  /replay/result               202 while running, else "true"/"false" and the message or
--                                     the corrected script
--   GET  /input?action=tap&x=X&y=Y    a simulated pointer action (down, move, up, tap)
--   GET  /download?url=U&path=P       downloads U into the test folder as P
--   POST /click                       marks the recorded event in the body; /click?hide=1 hides it
--   GET  /screenshot?name=N           the current frame as PNG into the test folder (AutoTesting/N);
--                                     answers its path and size
-- Every other path falls through to the server's default answer ("/" is "Server is Up.").
local M = { logLines = {}, recorded = {}, replayResult = nil }

local kMaxLogLines = 200

local function server()
  local s = AutoTestingServer.Instance
  if s == nil or IsNull(s) then return nil end
  return s
end

local function reply(ctx, status, text)
  ctx.status = status
  server():FillResponseWithStr(ctx, text, true)
  return true
end

local function inputManager()
  local ns = rawget(_G, "TestInput")
  local manager = ns and ns.QXInputManager
  return manager and manager.Instance
end

local function number(ctx, name)
  return tonumber(ctx:GetParam(name) or "")
end

-- Called by the host (input replay progress and warnings).
function M.UpdateLog(text)
  local lines = M.logLines
  lines[#lines + 1] = tostring(text)
  if #lines > kMaxLogLines then table.remove(lines, 1) end
end

local routes = {}

routes["/screenshot"] = function(ctx)
  local name = ctx:GetParam("name") or "screenshot.png"
  if not name:match("^[%w_%-%.]+$") or name:find("..", 1, true) then return reply(ctx, 400, "bad name") end
  local path = "AutoTesting/" .. name
  if not ScreenCapture.CaptureScreenshot(path) then return reply(ctx, 503, "no frame to capture") end
  local png = ScreenCapture.CaptureScreenshotAsTexture():EncodeToPNGData()
  return reply(ctx, 200, "screenshot " .. path .. " " .. tostring(png and #png or 0))
end

routes["/status"] = function(ctx)
  local s = server()
  local last = {}
  for i = math.max(1, #M.logLines - 9), #M.logLines do last[#last + 1] = M.logLines[i] end
  return reply(ctx, 200, table.concat({
    "up",
    "version " .. ProjectConfig.CLIENT_CODE_VERSION,
    "frame " .. tostring(Engine.Time.frameCount),
    "screen " .. Engine.Screen.width .. " " .. Engine.Screen.height,
    "url " .. s.serverUrl,
    "log " .. table.concat(last, " | "),
  }, "\n"))
end

routes["/record"] = function(ctx)
  local manager = inputManager()
  if manager == nil then return reply(ctx, 501, "not built: input recording") end
  local action = ctx:GetParam("action")
  if action == "start" then
    M.recorded = {}
    local ok = manager:StartRecord(function(block) M.recorded[#M.recorded + 1] = block end)
    return reply(ctx, ok and 200 or 409, ok and "recording" or "cannot record now")
  elseif action == "stop" then
    if not manager.recording then return reply(ctx, 409, "not recording") end
    local pointer = rawget(Engine, "TestPointer")
    if pointer ~= nil and pointer.pending > 0 then return reply(ctx, 409, "simulated input still playing") end
    manager:StopRecord()
    return reply(ctx, 200, table.concat(M.recorded))
  end
  return reply(ctx, 400, "action must be start or stop")
end

routes["/replay"] = function(ctx)
  local manager = inputManager()
  if manager == nil then return reply(ctx, 501, "not built: input replay") end
  local script = ctx.body ~= "" and ctx.body or table.concat(M.recorded)
  local speed = number(ctx, "speed")
  if speed ~= nil and (speed < 1 or speed ~= math.floor(speed)) then
    return reply(ctx, 400, "speed must be a whole number of at least 1")
  end
  if manager.replaying or manager.recording then return reply(ctx, 409, "cannot replay now") end
  if speed ~= nil then manager.GameSpeedForTest = math.floor(speed) end
  M.replayResult = nil
  local ok = manager:StartReplay(script, function(success, corrected)
    M.replayResult = { success = success, corrected = corrected }
    M.UpdateLog("replay finished: " .. tostring(success))
  end, function(success, expected, actual, progress)
    M.UpdateLog(string.format("replay %s %.2f%% %s -> %s", success and "ok" or "miss", progress, expected, actual or ""))
  end)
  return reply(ctx, ok and 200 or 409, ok and "replaying" or "cannot replay now")
end

routes["/replay/result"] = function(ctx)
  local r = M.replayResult
  if r == nil then return reply(ctx, 202, "running") end
  return reply(ctx, 200, tostring(r.success) .. "\n" .. (r.corrected or ""))
end

routes["/input"] = function(ctx)
  local pointer = rawget(Engine, "TestPointer")
  if pointer == nil then return reply(ctx, 501, "not built: simulated input") end
  local action, x, y = ctx:GetParam("action"), number(ctx, "x"), number(ctx, "y")
  local calls = { down = pointer.Down, move = pointer.Move, up = pointer.Up, tap = pointer.Tap }
  if calls[action] == nil or x == nil or y == nil then
    return reply(ctx, 400, "want action=down|move|up|tap&x=X&y=Y")
  end
  if Engine.EventSystem.current == nil then return reply(ctx, 409, "no event system takes input") end
  calls[action](x, y)
  return reply(ctx, 200, action)
end

routes["/download"] = function(ctx)
  local url, path = ctx:GetParam("url"), ctx:GetParam("path")
  if url == nil or path == nil then return reply(ctx, 400, "want url=U&path=P") end
  if not server():DownloadFile(url, path, function(ok) M.UpdateLog("download " .. path .. ": " .. tostring(ok)) end) then
    return reply(ctx, 400, "download refused: " .. path)
  end
  return reply(ctx, 202, "downloading " .. path)
end

routes["/click"] = function(ctx)
  local s = server()
  if ctx:GetParam("hide") ~= nil then
    s:HideClickPoint()
    return reply(ctx, 200, "hidden")
  end
  s:ShowClickPoint(ctx.body)
  if not s.bNeedDraw then return reply(ctx, 404, "no such event target") end
  return reply(ctx, 200, string.format("%.1f %.1f", s.fPositionX, s.fPositionY))
end

M.routes = routes

-- Installs the routes on the running server; false when there is none (not a test build).
function M.start()
  local s = server()
  if s == nil then return false end
  s:SetRequestHandleFunc(function(ctx)
    local route = routes[ctx.path]
    if route == nil then return false end
    return route(ctx)
  end)
  return true
end

return M
