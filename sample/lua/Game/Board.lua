-- A small board of named elements on a grid.
local Board = {}
Board.__index = Board

function Board.new(width, height)
  return setmetatable({ width = width, height = height, cells = {} }, Board)
end

function Board:place(element, x, y)
  assert(x >= 1 and x <= self.width and y >= 1 and y <= self.height, "outside the board")
  self.cells[y * self.width + x] = element
end

function Board:count()
  local n = 0
  for _ in pairs(self.cells) do n = n + 1 end
  return n
end

return Board
