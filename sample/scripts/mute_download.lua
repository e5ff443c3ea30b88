-- A driving script for background downloads and the download records, in the running game
-- (which queues a background download of "Event" when it starts). Ends with an error naming
-- the first check that does not hold.
--   vorlan-host --run sample/scripts/mute_download.lua
local check, waitFor = Script.Checks("[mute]")
local function isEmpty(info)
  return info.location == "" and info.startTime == 0 and info.endTime == 0 and not info.success
end

coroutine.yield()
local downloads = DownloadManager.Instance
check(downloads ~= nil, "DownloadManager.Instance")
local game = require "Game.EventDownload"

-- Queued behind the game's own "Event" download: it starts only after that one's callback,
-- and finds nothing left to download.
local results = {}
downloads:MuteDownload("Event", function(ok)
  check(game.finished, "the second key ran before the first key's callback")
  results[#results + 1] = ok
end)
downloads:MuteDownload("Default")  -- no callback
downloads:MuteDownload("Default", function(ok) results[#results + 1] = ok end)
waitFor(function() return #results == 2 end, 1200, "the background downloads")
check(results[1] == true and results[2] == true, "both keys succeed")

-- Records: the boot's label downloads and the game's "Event" bundle, all done and succeeded.
local count = downloads:GetDownloadCount()
check(count >= 1, "at least the Event bundle has a record, got " .. count)
check(isEmpty(downloads:GetDownloadInfo(-1)), "GetDownloadInfo(-1) is the empty record")
check(isEmpty(downloads:GetDownloadInfo(count)), "GetDownloadInfo(GetDownloadCount()) is the empty record")
waitFor(function() return downloads:GetDownloadInfo(count - 1).isDone end, 10, "the last record's end time")
for i = 0, count - 1 do
  local info = downloads:GetDownloadInfo(i)
  check(info.isDone and info.success and info.endTime >= info.startTime and #info.location > 0,
        "record " .. i .. " is done and succeeded")
  local text = info:ToString()
  check(text:match("^.+%. started %d+s ago%. duration %d+%.%d%d%ds$") ~= nil, "record text: " .. text)
  print("[mute] " .. text)
end

-- The bundle cache: "<sum>,<name>_<hash>:<size>,..." whose sizes add up to the occupied bytes,
-- and nothing left once it is cleared.
local info = downloads:GetCachedAssetBundleInfo()
local total, listed, sum = info:match("^(%d+),(.*)$"), 0, 0
check(total ~= nil, "cache text: " .. info)
for size in info:gmatch("[%x]+_[%x]+:(%d+),") do
  listed = listed + 1
  sum = sum + tonumber(size)
end
check(listed >= 1 and sum == tonumber(total), "the listed bundles add up: " .. info)
check(downloads:GetCachedAssetBundlesSize() == sum, "GetCachedAssetBundlesSize is the sum")
downloads:ClearCache()
check(downloads:GetCachedAssetBundleInfo() == "0," and downloads:GetCachedAssetBundlesSize() == 0,
      "the cache is empty after ClearCache")
print("[mute] cache " .. info .. " cleared")
Engine.Log.Info("[mute] every check held")
