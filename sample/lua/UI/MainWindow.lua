-- The main window: shows the board summary.
local MainWindow = {}

function MainWindow.title()
  return "Islands"
end

function MainWindow.show(board)
  print(string.format("[MainWindow] %s: %d elements", MainWindow.title(), board:count()))
end

return MainWindow
