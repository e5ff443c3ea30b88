-- A driving script for the network, storage and error-monitor classes against a devserver on
-- 127.0.0.1 (the service tags BL, BL-UDP, HT and DA point at it): a signed API request, a signed
-- datagram, a download resumed with byte ranges, a database, a dictionary and a BI event. Ends
-- with an error naming the first thing that does not hold.
--   vorlan-host --run sample/scripts/net_storage_tour.lua
local check, waitFor = Script.Checks("[net-tour]")
-- Yields until done() holds, at most `frames` frames.
-- Sends a request and yields until its callback ran; the callback's result comes back.
local function sendAndWait(request, onFinish, what)
  local result
  local finished = false
  request:SetCallback(function()
    result = onFinish(request)
    finished = true
  end)
  request:Send()
  waitFor(function() return finished end, 600, what)
  return result
end
local Succeeded, Not2xx = 0, 101

coroutine.yield()
local net = NetLibManager.Instance
check(net ~= nil and net.Working, "NetLibManager.Instance is working")
local urls = net.UrlConfig
check(urls.BL[1] == net:GetUrl("BL") and urls["BL-UDP"][1]:sub(1, 6) == "udp://", "UrlConfig lists the tags")
net.UrlConfig = urls
check(net:GetUrl("DA") == urls.DA[1], "UrlConfig written back keeps every tag")

-- A signed API request and its JSON answer.
local userId = 7301
local api = net:CreateApiServerHttpRequest(userId, os.time(), net:GetCheckHotfixUrl(), 8000, 1)
api:SetHeader("Content-Type", "application/json")
local headers = api.Headers
headers["Vorlan-User-Id"] = tostring(userId)
api.Headers = headers
check(api:GetHeader("Vorlan-User-Id") == tostring(userId) and api.Headers["Content-Type"] == "application/json",
      "Headers reads and writes the header fields")
api:SetRequestString(json.encode({userid = userId, version = ProjectConfig.CLIENT_INPACK_VERSION}))
check(api.Method == "POST" and api.ContentLength > 0, "an API request is a POST with a body")
local answer = sendAndWait(api, function(r)
  return {rcode = r.Rcode, status = r.Status, body = r:GetResponseString()}
end, "the API answer")
check(answer.rcode == Succeeded and answer.status == 200,
      ("the signed request is accepted (Rcode %d, Status %d, %s)"):format(answer.rcode, answer.status, answer.body))
local decoded = json.decode(answer.body)
check(decoded.rcode ~= nil and decoded.folder ~= nil, "the answer names rcode and folder: " .. answer.body)
check(IsNull(api), "a finished request went back to its pool and reads as null")

-- A signed datagram and its echo. The devserver learns the tag's inputs over its control route,
-- through a general request with a message id of the script's choosing.
local payload = "ping from the tour"
local expectId = net:GenerateMessageId()
local expect = net:CreateGeneralHttpRequest(expectId,
    net:GetUrl("BL") .. "/_control/udp/expect?user_id=" .. userId .. "&body_length=" .. #payload, "POST", 5000, 0)
check(expect.MessageId == expectId, "the message id given is kept")
expect:SetHeader("Accept", nil)  -- nothing: no Accept line at all
check(expect.Headers.Accept == false, "a field set to nothing reads as false")
expect.Headers = {Accept = false, ["X-Tour"] = "udp"}
check(expect:GetHeader("X-Tour") == "udp" and expect.Headers.Accept == false, "Headers written as a table")
local expectStatus = sendAndWait(expect, function(r) return r.Status end, "the expectation")
check(expectStatus == 200, "the devserver takes the expectation, got " .. tostring(expectStatus))

local udp = net:CreateApiServerUdpRequest(userId, net:GetUrl("BL-UDP"), 3000, 2)
udp.BodyLength = #payload
local writer = net:CreateBufferBlockWriter(udp.ReqDatagram)
check(writer:writeMessageId(udp.MessageId) and writer:write(payload), "the datagram is written")
check(writer.TotalWrite == 8 + #payload, "TotalWrite counts the id and the payload")
net:ReleaseBufferBlockWriter(writer)
check(IsNull(writer), "a released writer reads as null")
local echo = sendAndWait(udp, function(r)
  local reader = net:CreateBufferBlockReader(r.RespDatagram)
  local id = reader:readMessageId()
  local rest = reader:read(reader:GetLeftLength())
  local atEnd = reader:End()
  net:ReleaseBufferBlockReader(reader)
  return {rcode = r.Rcode, id = id, sent = r.MessageId, rest = rest, atEnd = atEnd}
end, "the datagram's answer")
check(echo.rcode == Succeeded, "the datagram is answered, Rcode " .. tostring(echo.rcode))
check(echo.id == echo.sent and echo.rest == payload and echo.atEnd, "the answer echoes the datagram")

-- A download resumed with byte ranges, checked against the whole file in one answer.
local path = PathHelper.GetWritablePath() .. "tour-download.hash"
local url = net:GetHotfixUrl(0) .. "/" .. ProjectConfig.CLIENT_INPACK_VERSION .. "/Android/catalog_"
            .. ProjectConfig.CLIENT_INPACK_VERSION .. ".hash"
local whole = net:CreateGeneralHttpRequest(url, "GET", 5000, 0)
local full = sendAndWait(whole, function(r)
  return {status = r.Status, body = r:GetResponseString(), type = r.ResponseHeaders["content-type"]}
end, "the whole file")
check(full.status == 200 and #full.body > 10, "the whole file arrives, Status " .. tostring(full.status))
check(full.type == "application/octet-stream", "ResponseHeaders holds the content type: " .. tostring(full.type))

local download = net:CreateFileDownloader(path, url, 5000, 0)
check(download.Method == "GET" and download.State == 0, "a downloader starts with ranges enabled")
download:DisableRange()
download:SetRange(0, 9)
local first = sendAndWait(download, function(r)
  local seen = {status = r.Status, bytes = r.DownloadBytes}
  r:Retain()  -- kept for the second send (this empties Status)
  return seen
end, "the first range")
check(first.status == 206 and first.bytes == 10, ("the first ten bytes (Status %d, %d bytes)"):format(first.status, first.bytes))
download.State = 0  -- resume from DownloadBytes
local rest = sendAndWait(download, function(r) return {status = r.Status, bytes = r.DownloadBytes} end, "the rest")
check(rest.status == 206 and rest.bytes == #full.body, ("the rest (Status %d, %d bytes)"):format(rest.status, rest.bytes))
local file = assert(io.open(path, "rb"))
local content = file:read("a")
file:close()
check(content == full.body, "the resumed file matches the whole file")
os.remove(path)

-- A database: created, synchronised, written in one transaction and queried.
local db = SQLiteHelper.SQLiteDatabase.Create("tour.db")
db:Delete()
check(db:Open() and db:IsOpen(), "the database opens")
local Column = SQLiteHelper.ColumnInfo
check(db:CreateTable("islands", {Column("id", "INTEGER", true), Column("name", "TEXT", false)}), "CreateTable")
check(db:SyncTable("islands", {Column("id", "INTEGER", true), Column("name", "TEXT", false),
                                Column("coins", "INTEGER", false)}), "SyncTable adds a column")
check(not db:SyncTable("islands", {Column("id", "INTEGER", true)}), "SyncTable refuses a list without every column")
for i, name in ipairs({"Amber", "Basalt", "Coral"}) do
  db:QueueCommand(db:CreateCommand(("INSERT INTO islands (id, name, coins) VALUES (%d, '%s', %d)"):format(i, name, i * 100)))
end
check(db:NeedTransaction() and db:Transaction() == 0 and not db:NeedTransaction(), "the transaction commits")
db:QueueCommand(db:CreateCommand("INSERT INTO islands (id, name) VALUES (4, 'Dune')"))
db:QueueCommand(db:CreateCommand("INSERT INTO islands (id, name) VALUES (1, 'Again')"))
check(db:Transaction() == 1, "a failing transaction gives its error class")
local rows = db:Query("SELECT name, coins FROM islands ORDER BY id")
check(rows.Error == 0, "the query runs, error class " .. rows.Error)
check(rows.Rows == 3, "a failed transaction is rolled back whole, rows: " .. rows.Rows)
check(rows.Names[1] == "name" and rows.Names[2] == "coins", "column names")
check(rows:GetData(1, 0) == "Basalt" and rows:GetData(2, 1) == 300, "values")
check(not pcall(rows.GetData, rows, 3, 0), "a row beyond the result is refused")
rows:Release()
check(IsNull(rows), "a released result reads as null")
check(db:Execute("UPDATE islands SET coins = coins + 1") == 0 and db.fileSize > 0, "Execute and fileSize")
local bad = db:Query("SELECT nothing FROM nowhere")
check(bad.Error == 3 and bad.Rows == 0, "a failing query carries its error class, got " .. bad.Error)
bad:Release()
db:Close()
check(not db:IsOpen(), "the database closes")

-- A dictionary saved and read back.
local dict = SimpleStringDict.Create("tour.dict")
dict:Clear()
dict:Set("island", "Amber")
dict:Set("greeting", "héllo")
dict:Serialize()
local again = SimpleStringDict.Create("tour.dict")
check(again:Get("island") == "Amber" and again:Get("greeting") == "héllo" and again:HasKey("island"), "the saved entries")
check(again:Get("missing") == "" and again.formatVersion == 1, "a missing key reads as empty text")
check(json.decode(again:ToJson()).greeting == "héllo", "ToJson")
again:Remove("island")
check(not SimpleStringDict.Create("tour.dict"):HasKey("island"), "Remove saves")

-- A BI event, uploaded at once; the collector lists what it received.
local monitor = CSErrorMonitor.Instance
check(monitor ~= nil, "CSErrorMonitor.Instance")
local event = "the tour reached the collector"
monitor:SendBIInfo("tour", "net", "bi", event)
monitor:TrySendBI(true)
local received = false
for _ = 1, 20 do
  local probe = net:CreateGeneralHttpRequest(net:GetUrl("BL") .. "/_control/bi", "GET", 5000, 0)
  received = sendAndWait(probe, function(r) return r:GetResponseString():find(event, 1, true) ~= nil end, "the collector")
  if received then break end
  coroutine.yield()
end
check(received, "the BI collector lists the event")

Engine.Log.Info("[net-tour] every step answered")
print("[net-tour] ok")
