-- A driving script: the sprite atlases the boot preloads, a clean-up that releases them and a
-- new preload; sprites and atlases read from scripts. Ends with an error naming the first
-- thing that does not hold.
--   vorlan-host --run sample/scripts/sprite_atlases.lua
local check, waitFor = Script.Checks("[atlas]")

coroutine.yield()
check(AddressableLoader.IsSpriteAtlasesLoaded(), "the boot preloaded the sprite atlases")

local cleared = false
AddressableLoader.Clear(function() cleared = true end)
waitFor(function() return cleared end, 300, "AddressableLoader.Clear")
check(not AddressableLoader.IsSpriteAtlasesLoaded(), "Clear releases the sprite atlases")

AddressableLoader.LoadSpriteAtlases()
waitFor(AddressableLoader.IsSpriteAtlasesLoaded, 300, "LoadSpriteAtlases")

local asset
AddressableLoader.LoadSprite("Assets/UI/Sprites/gem.png", function(a) asset = a end)
waitFor(function() return asset ~= nil end, 300, "LoadSprite")
local gem = Engine.Sprite.FromAsset(asset)
check(gem ~= nil and gem.name ~= nil and gem.rect.width > 0 and gem.pivotY == 0, "a sprite's name, rect and pivot")
check(Engine.SpriteAtlas.FromAsset(asset) == nil, "a sprite is no atlas")
AddressableLoader.ReleaseAsset(asset)
print(("[atlas] sprite %s %dx%d; atlases loaded again"):format(gem.name, gem.rect.width, gem.rect.height))
Engine.Log.Info("[atlas] round trip done")
