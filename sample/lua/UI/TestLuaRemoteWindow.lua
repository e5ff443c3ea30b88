-- The test build's window of the remote Lua code tool. The host reports to it by name through
-- HostCallLuaMethod("TestLuaRemoteWindow", ...): SetInputText with each notice, then
-- OnDownloadSuccessful once a downloaded tree is in place.
local TestLuaRemoteWindow = { notices = {}, downloaded = false }

function TestLuaRemoteWindow.SetInputText(msg)
  local notices = TestLuaRemoteWindow.notices
  notices[#notices + 1] = msg
  print("[TestLuaRemoteWindow] " .. tostring(msg))
end

function TestLuaRemoteWindow.OnDownloadSuccessful()
  TestLuaRemoteWindow.downloaded = true
end

-- Clears what the window shows.
function TestLuaRemoteWindow.Reset()
  TestLuaRemoteWindow.notices = {}
  TestLuaRemoteWindow.downloaded = false
end

-- The notices so far, one line.
function TestLuaRemoteWindow.Text()
  return table.concat(TestLuaRemoteWindow.notices, " | ")
end

-- Makes the window the one the host calls; without a game dispatcher, HostCallLuaMethod becomes
-- a plain call of the named global module's function.
function TestLuaRemoteWindow.Open()
  rawset(_G, "TestLuaRemoteWindow", TestLuaRemoteWindow)
  if rawget(_G, "HostCallLuaMethod") == nil then
    rawset(_G, "HostCallLuaMethod", function(scriptName, funcName, argv)
      local module = rawget(_G, scriptName)
      if module and module[funcName] then module[funcName](table.unpack(argv or {})) end
    end)
  end
  return TestLuaRemoteWindow
end

return TestLuaRemoteWindow
