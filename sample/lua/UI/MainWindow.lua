-- The main window: shows the board summary and the island window with its Play button.
local MainWindow = {clicks = 0}

function MainWindow.title()
  return "Islands"
end

function MainWindow.show(board)
  print(string.format("[MainWindow] %s: %d elements", MainWindow.title(), board:count()))
  AddressableLoader.LoadPrefab("Assets/Prefabs/IslandsWindow.prefab", nil, function(window)
    if not window then
      print("[MainWindow] the island window did not load")
      return
    end
    MainWindow.window = window
    local play = window.transform:Find("Play")
    local trigger = play and LuaEventTrigger.Get(play.sceneObject)
    if trigger then
      trigger.OnLuaPointerClick = function()
        MainWindow.clicks = MainWindow.clicks + 1
        print("[MainWindow] Play clicked")
      end
    end
  end)
end

return MainWindow
