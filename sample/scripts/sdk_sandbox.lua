-- A driving script for the platform services on the desktop sandbox: sign in, a rewarded video
-- to its reward, a purchase restored until it is finished, analytics, a notification, the
-- install referrer, and last a purchase completed outside the game, each answer arriving through
-- the SDK manager's events. Ends with an error naming the first thing that does not hold.
--   vorlan-host --run sample/scripts/sdk_sandbox.lua
-- The last step needs sandbox.events_url pointing at a devserver (scripts/run-sample.sh sets
-- it) and the purchase triggered there when the script asks for it:
--   curl -X POST 'http://127.0.0.1:PORT/_control/sandbox/purchase?product=gem_pack_large'
local function check(condition, what)
  if not condition then error("[sdk] " .. what, 2) end
end
local function waitFor(done, frames, what)
  for _ = 1, frames do
    if done() then return end
    coroutine.yield()
  end
  error("[sdk] waited too long for " .. what, 2)
end
local kFrames = 20000

local sdk = Tarrow.SDKManager.Instance
-- An event's payload lives only while its handler runs: the handlers keep copies of the fields.
local logins, ready, closes, earned, purchases, referrer = {}, false, {}, {}, {}, nil
sdk.LuaOnLogin:Add(function(_, e) logins[#logins + 1] = {Result = e.Result, UserId = e.UserId} end)
sdk.LuaOnAdReady:Add(function(_, e) ready = e.Ready end)
sdk.LuaOnAdClose:Add(function(_, e) closes[#closes + 1] = {Reward = e.Reward, Message = e.Message} end)
sdk.LuaOnAdEarned:Add(function(_, e) earned[#earned + 1] = {revenue = e.revenue, network = e.network} end)
sdk.LuaOnPurchased:Add(function(_, e)
  purchases[#purchases + 1] = {PurchaseStatus = e.PurchaseStatus, ProductId = e.ProductId, Data = e.Data,
                               Signature = e.Signature}
end)
sdk.LuaOnInstallReferrerReceived:Add(function(_, e) referrer = {Code = e.Code, Data = e.Data} end)

-- Sign-in: the platform's and the social account's both answer through LuaOnLogin.
Tarrow.LoginClient.Instance:Login("")
waitFor(function() return #logins >= 1 end, kFrames, "the platform sign-in")
check(logins[1].Result and logins[1].UserId ~= "", "the platform sign-in answers the sandbox player")
Tarrow.FacebookManager.Instance:Login(true)
waitFor(function() return #logins >= 2 end, kFrames, "the social sign-in")
check(logins[2].UserId == logins[1].UserId, "both sign-ins answer the same player")
check(Tarrow.FacebookManager.Instance:isLogined(), "the social account is signed in")

-- A rewarded video, ready after its load, closes with the reward and reports its earning.
local ads = sdk.adManager
waitFor(function() return ready and ads:IsRVReady() end, kFrames, "a ready rewarded video")
check(ads:ShowRV(), "the show starts")
waitFor(function() return #closes >= 1 end, kFrames, "the close of the video")
check(closes[1].Reward == Tarrow.RVShowStatus.Reward, "the close reports the reward, not " .. closes[1].Reward)
check(#earned >= 1 and earned[1].revenue > 0, "the impression's earning arrives")

-- A purchase, signed by the store, comes back on Restore until it is finished.
local store = Tarrow.PurchaseClient.Instance
store:Init("{}")
store:Purchase("gem_pack_small")
waitFor(function() return #purchases >= 1 end, kFrames, "the purchase")
local bought = purchases[1]
check(bought.PurchaseStatus == 0 and bought.ProductId == "gem_pack_small", "the purchase succeeds")
check(bought.Signature ~= "", "the purchase carries a signature")
Engine.Log.Info("[sdk] purchase data=" .. bought.Data .. " signature=" .. bought.Signature)
store:Restore()
waitFor(function() return #purchases >= 2 end, kFrames, "the restore")
check(purchases[2].ProductId == "gem_pack_small" and purchases[2].Data == bought.Data, "Restore reports it again")
store:Finish("gem_pack_small")
store:Restore()
store:Purchase("not_on_sale")  -- answered after the restore: a marker that it had nothing
waitFor(function() return #purchases >= 3 end, kFrames, "the failing purchase")
check(purchases[3].ProductId == "not_on_sale" and purchases[3].PurchaseStatus ~= 0,
      "after Finish nothing is restored and an unknown product fails")

-- Analytics and attribution go to the JSON-lines file; the notification is logged when due.
Tarrow.FirebaseManager.Instance:LogEvent("sdk_tour", '{"step":"analytics"}')
AppsFlyerAdapter.TrackEvent("sdk_tour_done")
Tarrow.NotificationManager.Instance:ScheduleNotifi("Energy", "is full", 0)
Tarrow.InstallReferrerClient.Instance:Start()  -- answered after the notification is due
waitFor(function() return referrer ~= nil end, kFrames, "the install referrer")
check(referrer.Data ~= "", "the install referrer answers its text")
-- A purchase completed outside the game (triggered on the devserver) reaches the same handler,
-- signed like one made in the game.
local before = #purchases
Engine.Log.Info("[sdk] waiting for a purchase made outside the game: POST /_control/sandbox/purchase?product=gem_pack_large")
waitFor(function() return #purchases > before end, kFrames, "the purchase made outside the game")
local outside = purchases[before + 1]
check(outside.ProductId == "gem_pack_large" and outside.PurchaseStatus == 0, "the outside purchase succeeds")
Engine.Log.Info("[sdk] purchase data=" .. outside.Data .. " signature=" .. outside.Signature)
store:Finish("gem_pack_large")
Engine.Log.Info("[sdk] sandbox tour done")
