-- A pooled object's round trip from a script: load, recycle, reuse, and a reuse after recycling
-- is switched off again. Ends with an error naming the first thing that does not hold.
--   vorlan-host --run sample/scripts/pool_round_trip.lua
local check, waitFor = Script.Checks("[pool]")

coroutine.yield()

local key = "Assets/Prefabs/CoinView.prefab"
local pool = GameObjectPool.Instance
check(pool ~= nil, "GameObjectPool.Instance")
check(pool.m_cleanupTimeStep == 30, "the boot scene's release step")
check(pool.recycleEnabled, "the sample game switched recycling on for its pieces")
pool.recycleEnabled = true

local board = Engine.SceneObject.Create("PoolBoard")
local first
pool:LoadPrefab(key, board.transform, 1, 2, 0, function(go) first = go end)
waitFor(function() return first ~= nil end, 300, "the first instance")
check(first.transform.parent == board.transform, "a new instance is placed under its parent")

pool:Recycle(first)
pool:Recycle(first)
check(pool:PooledCount(key) == 1, "a double recycle pools once")
check(not first.activeInHierarchy, "a pooled instance is inactive")

local again
pool:LoadPrefab(key, board.transform, 3, 4, 0, function(go) again = go end)
check(again == first, "the pooled instance comes back, at once")
check(pool:PooledCount(key) == 0 and again.activeInHierarchy, "a reused instance leaves the pool")
local x, y = again.transform:GetLocalPosition()
check(x == 3 and y == 4, "a reused instance takes the new position")

pool.recycleEnabled = false
pool:Recycle(again)
coroutine.yield()
check(IsNull(again) and pool:PooledCount(key) == 0, "with recycling off an instance is destroyed")
Engine.Log.Info("[pool] round trip done")
print("[pool] ok")
