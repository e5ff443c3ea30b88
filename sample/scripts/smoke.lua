-- A driving script: waits some frames in the running game, checks what the host exposes, ends.
print("[smoke] running in the game's environment, version " .. ProjectConfig.CLIENT_INPACK_VERSION)
for frame = 1, 30 do
  coroutine.yield()
end
local greeter = Engine.SceneObject.Find("Greeter")
assert(greeter ~= nil and not IsNull(greeter), "the sample's Greeter object is missing")
print("[smoke] found " .. greeter.name .. " after 30 frames; hotfix folder " .. ProjectConfig.REMOTE_HOTFIX_FOLDER)
