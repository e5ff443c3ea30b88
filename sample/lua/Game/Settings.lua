-- Static settings of the sample game.
return {
  boardWidth = 8,
  boardHeight = 6,
  startCoins = 100,
  version = "1",
}
