-- Downloads the event content in the background after the boot, then prints the result and
-- the download records.
local EventDownload = {finished = false}

function EventDownload.start()
  local downloads = DownloadManager.Instance
  if downloads == nil then
    EventDownload.finished = true
    return
  end
  print("[Event] background download of Event")
  downloads:MuteDownload("Event", function(ok)
    print("[Event] background download of Event: " .. (ok and "done" or "failed"))
    local count = downloads:GetDownloadCount()
    print(("[Event] %d download records"):format(count))
    for i = 0, count - 1 do
      print("[Event]   " .. downloads:GetDownloadInfo(i):ToString())
    end
    print(("[Event] cached bundles %s (%d bytes)"):format(downloads:GetCachedAssetBundleInfo(),
                                                        downloads:GetCachedAssetBundlesSize()))
    EventDownload.finished = true
  end)
end

return EventDownload
