-- The LuaComponent table of "IslandInput": the replay of a recorded camera record
-- moves the island camera through _SetCameraTo.
local IslandInput = {}
IslandInput.__index = IslandInput

function IslandInput.new(sceneObject)
  return setmetatable({ sceneObject = sceneObject }, IslandInput)
end

-- Puts the main camera over the island point (x, y); `immediate` skips any easing.
function IslandInput:_SetCameraTo(position, immediate)
  local camera = Engine.Camera.main
  if camera == nil then return end
  local _, _, z = camera.transform:GetPosition()
  camera.transform:SetPosition(position.x, position.y, z)
  print(string.format("[IslandInput] camera to %s%s", position:ToString(), immediate and " at once" or ""))
end

return IslandInput
