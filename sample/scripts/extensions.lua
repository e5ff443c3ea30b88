-- The shared utilities and the extension operations, from a script: Base32 in both forms,
-- StringHelper's digest, the transform and object extensions, a texture as PNG bytes. Ends
-- with an error naming the first thing that does not hold.
--   vorlan-host --run sample/scripts/extensions.lua
local check = Script.Checks("[ext]")

-- Base32: the integer form, with and without padding, and the byte form on strings.
local one = Base32.Encode(1, false)
check(#one == 7 and Base32.Decode(one) == 1, "1 round-trips: " .. one)
check(Base32.Decode(Base32.Encode(-1, true)) == -1, "-1 round-trips with padding")
check(Base32.Encode(-1, true):sub(-1) == "=", "padding appends '='")
check(Base32.Decode(string.lower(Base32.Encode(12345, false))) == 0, "lower case decodes to 0")
local n, values = Base32.Encode("\255", 0, 1, "\0\0", 0)
check(n == 2 and values:byte(1) == 31 and values:byte(2) == 28, "FF encodes to 31, 28")
local short = Base32.Encode("\1\2\3", 0, 3, "\0\0\0\0", 0)
check(short == -1, "an output too short returns -1")
local ok, symbols = Base32.MapAlphabet(values, 0, 2)
check(ok and #symbols == 2, "values map to symbols")
local back
ok, back = Base32.UnmapAlphabet(symbols, 0, 2)
local bytes
n, bytes = Base32.Decode(back, 0, 2, "\0", 0)
check(ok and n == 1 and bytes == "\255", "the symbols decode back to FF")
check(Base32.GetEncode32Length(5) == 8 and Base32.GetDecode32Length(8) == 5, "block lengths")

check(StringHelper.GetMD5("") == "d41d8cd98f00b204e9800998ecf8427e", "MD5 of empty text")

-- Transforms.
local root = Engine.SceneObject.Create("ExtRoot")
local t = root.transform
t:SetLocalPosition(1, 2, 3)
t:SetLocalPosX(5)
t:SetLocalPosXY(6, 7)
local x, y, z = t:GetLocalPosition()
check(x == 6 and y == 7 and z == 3, "local position setters keep z")
t:SetPosZ(9)
local _, _, wz = root:GetPos()
check(wz == 9, "SetPosZ moves the world position")
root:SetPos(0, 0, 0)
for i = 1, 3 do Engine.SceneObject.Create("Child" .. i).transform.parent = t end
t:DestroyAllChildren()
check(t.childCount == 3, "DestroyAllChildren leaves the children until the end of the frame")
coroutine.yield()
check(t.childCount == 0, "the children are gone at the end of the frame")
for i = 1, 2 do Engine.SceneObject.Create("Child" .. i).transform.parent = t end
root:RemoveChildren()
check(t.childCount == 0, "RemoveChildren empties the list at once")
t:SetLocalEulerAngles(30, 0, 0)
t:SetLocalRotationZ(90)
local ex, _, ez = t:GetLocalEulerAngles()
check(math.abs(ex - 30) < 1e-3 and math.abs(ez - 90) < 1e-3, "SetLocalRotationZ keeps the X angle")
t:SetLocalScaleXY(2)
t:SetLocalScaleX(3)
local spin = t:DORotateLoop(1)
check(spin:IsActive(), "DORotateLoop runs")
spin:Kill(false)

-- Objects.
local holder = Engine.SceneObject.Create("ExtHolder")
holder:AddLuaComponent("Game.Greeter")
check(holder:GetLuaTable("Missing") == nil, "no component of that Lua type")
check(holder:GetLuaTable("").updates ~= nil and holder:GetLuaTable("Game.Greeter") ~= nil, "the first Lua component's table")
holder:RemoveSelf()
coroutine.yield()
check(holder:IsNull(), "a removed object reads as null")

-- A texture as PNG bytes.
local sprite = AddressableLoader.LoadSpriteByBase64(
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEUlEQVR4nGP4z8DwH4QZYAwAR8oH+WdZbrcAAAAASUVORK5CYII=")
local png = sprite:EncodeToPNGData()
check(png ~= nil and png:sub(2, 4) == "PNG", "the texture encodes as PNG: " .. tostring(png and #png))

-- A shader keyword for every material.
GraphicsSettings.SetShaderKeyword("SCRIPT_TEST_KEYWORD", true)
GraphicsSettings.SetShaderKeyword("SCRIPT_TEST_OFF", true)
GraphicsSettings.SetShaderKeyword("SCRIPT_TEST_OFF", false)

Engine.Log.Info("[ext] extensions done")
