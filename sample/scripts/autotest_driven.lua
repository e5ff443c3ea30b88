-- Driven from outside over HTTP (test builds): the sample's routes of the auto-testing server
-- answer the tool, and this script adds a "/done" route and waits for the tool to call it.
-- scripts/run-autotest.sh and the host's auto-testing tests drive it with curl.
local check, waitFor = Script.Checks("[autotest]")
local server = AutoTestingServer.Instance
check(server ~= nil and not IsNull(server), "the boot made the auto-testing server (test build)")
check(server.listening, "the auto-testing server listens")
print("[autotest] driven through " .. server.serverUrl)

local done = false
server:SetRequestHandleFunc(function(ctx)
  if ctx.path ~= "/done" then return false end
  done = true
  ctx.status = 200
  server:FillResponseWithStr(ctx, "bye", true)
  return true
end)
waitFor(function() return done end, 60 * 300, "a request to /done")
print("[autotest] done")
