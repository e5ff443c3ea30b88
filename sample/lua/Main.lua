-- Entry module of the sample game: creates the global managers and starts the main window.
local Settings = require "Game.Settings"
local Board = require "Game.Board"
local MainWindow = require "UI.MainWindow"

local Main = {}

function Main.Start()
  local board = Board.new(Settings.boardWidth, Settings.boardHeight)
  board:place("coin", 2, 3)
  board:place("gem", 4, 1)
  MainWindow.show(board)
  return board
end

return Main
