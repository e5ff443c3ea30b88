-- A small board from the "Board" content, downloaded after the boot: three elements in a row
-- under Board/Elements (each showing its picture and popping once), a dynamic fog area whose
-- pieces cover the row and the far right, and a label with an element picture in its text.
-- BoardView.build(done) calls done(board) once everything stands, or done(nil).
local BoardView = {finished = false, board = nil}

local function report(text) print("[BoardView] " .. text) end

local elementNames = {"coin", "gem_blue", "coin_small"}

local function finish(done, board)
  BoardView.board = board
  BoardView.finished = true
  if done then done(board) end
end

function BoardView.build(done)
  local downloads = DownloadManager.Instance
  local pool = GameObjectPool.Instance
  local elements = Engine.SceneObject.Find("Board/Elements")
  local fogParent = Engine.SceneObject.Find("Board/Fog")
  if downloads == nil or pool == nil or elements == nil or fogParent == nil then
    report("no download manager, pool or board objects")
    finish(done, nil)
    return
  end
  downloads:TryDownloadAsync({"Board"}, function(ok)
    if not ok then
      report("the board content did not download")
      finish(done, nil)
      return
    end
    local board = {elements = {}}
    local waiting = #elementNames + 2
    local function placed()
      waiting = waiting - 1
      if waiting > 0 then return end
      report(("built: %d elements, fog area, label"):format(#board.elements))
      finish(done, board)
    end
    for i, name in ipairs(elementNames) do
      pool:LoadPrefab("Assets/Board/Element.prefab", elements.transform, (i - 2) * 2, 0, 0, function(go)
        go.name = "Element" .. i
        board.elements[i] = go
        ElementSprite.Get(go.transform:Find("Body").sceneObject):Init(name, true, nil)
        ElementAnimation.Get(go):PlayAnimation(go, "Pop")
        placed()
      end)
    end
    AddressableLoader.LoadPrefab("Assets/Board/FogArea.prefab", fogParent.transform, function(area)
      local fog = FogView.Get(area)
      for i = 0, 5 do fog:AddFogPiecePosition(Engine.Vector3(i * 2 - 2, 2, 0), 100 + i) end
      for i = 0, 1 do fog:AddFogPiecePosition(Engine.Vector3(30 + i, 2, 0), 200 + i) end
      fog:Apply(0)
      board.fog = fog
      placed()
    end)
    AddressableLoader.LoadPrefab("Assets/Board/CoinLabel.prefab", fogParent.transform, 0, -3, 0, function(label)
      board.label = label
      placed()
    end)
  end, nil)
end

return BoardView
