-- Routes of the auto-testing server (test builds): a test tool drives the game over HTTP.
--   GET  /status                      "up", version, frame count, the last log lines
--   GET  /record?action=start|stop    input recording; stop answers the recorded script
--   POST /replay?speed=N              replays the script in the body (or the last recording)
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
  if speed ~= nil then manager.GameSpeedForTest = speed end
  M.replayResult = nil
  local ok = manager:StartReplay(script, function(success, corrected)
    M.replayResult = { success = success, corrected = corrected }
    M.UpdateLog("replay finished: " .. tostring(success))
  end, function(text) M.UpdateLog(text) end)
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
