-- Board pieces as pooled views: the view's template is found by its short name in the data
-- tables, placed through the object pool, and one is recycled and reused.
local Pieces = {finished = false}

local function report(text) print("[Pieces] " .. text) end

function Pieces.start()
  local pool = GameObjectPool.Instance
  local prefabs = DataResource.GetConfigMap("UIPrefabConfig")
  local config = prefabs and prefabs:GetConfig("CoinView")
  if pool == nil or config == nil then
    report("no pool or no CoinView entry in the data tables")
    Pieces.finished = true
    return
  end
  pool.recycleEnabled = true
  local key = config.assetReference.AssetGUID
  local board = Engine.SceneObject.Create("PieceBoard")
  local placed = {}
  for i = 1, 2 do
    pool:LoadPrefab(key, board.transform, i, 0, 0, function(go)
      placed[i] = go
      if #placed < 2 then return end
      report(("placed %d %s views (template %s)"):format(#placed, config.shortName, key))
      pool:Recycle(placed[1])
      report(("recycled one: %d pooled"):format(pool:PooledCount(key)))
      pool:LoadPrefab(key, board.transform, 5, 0, 0, function(again)
        report(("reused %s: %s"):format(config.shortName, tostring(again == placed[1])))
        Pieces.finished = true
      end)
    end)
  end
end

return Pieces
