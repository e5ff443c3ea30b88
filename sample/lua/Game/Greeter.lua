-- A LuaComponent table that reports its life cycle.
local Greeter = {}
Greeter.__index = Greeter

function Greeter.new(sceneObject)
  return setmetatable({ sceneObject = sceneObject, updates = 0 }, Greeter)
end

function Greeter:Awake()
  print("[Greeter] Awake on " .. self.sceneObject.name)
end

function Greeter:OnEnable()
  print("[Greeter] OnEnable")
end

function Greeter:Start()
  print("[Greeter] Start")
end

function Greeter:Update()
  self.updates = self.updates + 1
  if self.updates % 30 == 0 then print("[Greeter] Update #" .. self.updates) end
end

function Greeter:OnDisable()
  print("[Greeter] OnDisable")
end

function Greeter:OnDestroy()
  print("[Greeter] OnDestroy after " .. self.updates .. " updates")
end

return Greeter
