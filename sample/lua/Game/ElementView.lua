-- The Lua side of a board element (its template's LuaComponent): the element's animation events
-- arrive here as messages and are kept in ElementView.received, in order.
local ElementView = {received = {}}
ElementView.__index = ElementView

function ElementView.new(sceneObject)
  return setmetatable({ sceneObject = sceneObject }, ElementView)
end

function ElementView:OnPopEvent(argument)
  local entry = self.sceneObject.name .. ":" .. tostring(argument)
  ElementView.received[#ElementView.received + 1] = entry
  print("[Board] animation event " .. entry)
end

return ElementView
