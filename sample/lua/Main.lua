-- Entry module of the sample game: creates the global managers and starts the main window.
local Settings = require "Game.Settings"
local Board = require "Game.Board"
local MainWindow = require "UI.MainWindow"
local EventDownload = require "Game.EventDownload"
local Pieces = require "Game.Pieces"
local UIRoot = require "UI.UIRoot"
local BoardView = require "Game.BoardView"

local Main = {}

function Main.Start()
  local board = Board.new(Settings.boardWidth, Settings.boardHeight)
  board:place("coin", 2, 3)
  board:place("gem", 4, 1)
  MainWindow.show(board)
  UIRoot.build()
  EventDownload.start()
  Pieces.start()
  BoardView.build()
  if ProjectConfig.IS_TEST_MODE then require("AutoTestingServer").start() end
  return board
end

-- True while background work the game waits for before leaving is still running.
function Main.Busy()
  return not EventDownload.finished or not Pieces.finished or not BoardView.finished
end

return Main
