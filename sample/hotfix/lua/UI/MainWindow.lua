-- The main window: shows the board summary (hotfixed title).
local MainWindow = {}

function MainWindow.title()
  return "Islands (hotfix)"
end

function MainWindow.show(board)
  print(string.format("[MainWindow] %s: %d elements", MainWindow.title(), board:count()))
end

return MainWindow
