-- A driving script that looks assets up by short name in the data tables the boot loaded, and
-- ends with an error naming the first lookup that does not hold.
--   vorlan-host --run sample/scripts/data_tables.lua
local check = Script.Checks("[tables]")
local function near(a, b) return math.abs(a - b) < 1e-4 end

coroutine.yield()

-- The chain the UI and board components use: element name, resource name, entry, reference.
local images = DataResource.GetConfigMap("ImageFileConfig")
check(images ~= nil and images.Count == 2, "ImageFileConfig is loaded")
local names = DataResource.ElementNameMap
local coin = images:GetConfig(names:GetResourceName("coin_small"))
check(coin ~= nil and coin.shortName == "coin", "coin_small maps to the coin entry")
check(coin.assetReference.AssetGUID == "guid-sprite-coin", "the coin entry's reference")
check(coin.assetReference:RuntimeKeyIsValid(), "the coin reference has a key")
check(names:GetResourceName("star") == "star", "an unmapped element name comes back")
check(images:GetConfig("star") == nil, "an unknown short name gives nil")

-- A list that was never loaded reads as nil and is not added by the read.
check(DataResource.GetConfigMap("NoSuchConfig") == nil, "an unknown list gives nil")
for _, name in ipairs(DataResource.ConfigMapNames) do
  check(name ~= "NoSuchConfig", "reading an unknown list added it")
end
check(#DataResource.ConfigMapNames == 6, "six resource lists")

local gem = DataResource.ElementUIConfigMap:GetConfigByName("gem")
check(gem ~= nil and near(gem.scale, 0.8) and gem.offset[1] == 0 and gem.offset[2] == 4, "gem's UI placement")
check(DataResource.ElementUIConfigMap:GetConfigByName("star") == nil, "an unknown UI entry gives nil")
local island = DataResource.TextAssetMap:GetConfig("island")
check(island ~= nil and island.path == "Data/Config/island.bytes", "the island text entry")

-- Equality: the very same reference object, not an equal GUID.
check(coin:Equals(images:GetConfig("coin")), "one entry equals itself")
check(not coin:Equals(nil), "an entry never equals nil")
local lookalike = ResConfig()
lookalike.shortName = "coin"
check(not coin:Equals(lookalike), "an entry without the reference object is another entry")

-- Scripts write the tables too; a later load replaces them, and old handles read as null.
local list = ResConfigList()
list:Add(coin)
DataResource.SetConfigMap("ScriptConfig", ResConfigMap(list, "ScriptConfig"))
check(DataResource.GetConfigMap("ScriptConfig"):GetConfig("coin"):Equals(coin), "a script's own map")
local loaded
DataResource.LoadDataConfig(function(ok) loaded = ok end)
for _ = 1, 600 do
  if loaded ~= nil then break end
  coroutine.yield()
end
check(loaded == true, "LoadDataConfig again gives true")
check(IsNull(images), "the replaced map reads as null")
check(DataResource.GetConfigMap("ImageFileConfig"):GetConfig("coin").assetReference.AssetGUID == "guid-sprite-coin",
      "the new map")

Engine.Log.Info("[tables] every lookup held")
