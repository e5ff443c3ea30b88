-- A driving script that uses the host classes a script can reach (docs/lua-api.md) in the
-- running game, and ends with an error naming the first thing that does not hold.
--   vorlan-host --run sample/scripts/api_tour.lua
local check, waitFor = Script.Checks("[tour]")
local function near(a, b) return math.abs(a - b) < 1e-4 end
-- Yields until done() holds, at most `frames` frames.

coroutine.yield()

-- Download sizes for display.
local sizes = {
  {1536, 1.5, "KB"}, {1048576, 1024, "KB"}, {1048577, 1, "MB"}, {52531, 51.3, "KB"}, {256, 0.2, "KB"},
}
for _, case in ipairs(sizes) do
  local value, unit = DownloadManager.GetFormatedDownloadSize(case[1])
  check(near(value, case[2]) and unit == case[3],
        ("GetFormatedDownloadSize(%d) = %s %s"):format(case[1], tostring(value), tostring(unit)))
end
local downloads = DownloadManager.Instance
check(downloads ~= nil, "DownloadManager.Instance")
check(#DownloadManager.CacheCatalogFolder > 0, "CacheCatalogFolder")
local remaining
downloads:GetDownloadSizeAsync({"Default", "Lua"}, function(size) remaining = size end)
waitFor(function() return remaining ~= nil end, 300, "the download size")
check(remaining == 0, "nothing is left to download after the boot, got " .. tostring(remaining))

-- Scrambling.
local plain = '{"coins": 100}'
local scrambled = Crypt.CryptBytes(plain)
check(scrambled ~= plain and #scrambled == #plain, "CryptBytes scrambles")
check(Crypt.CryptBytes(scrambled) == plain, "CryptBytes is its own inverse")
check(Crypt.CryptBytesParallel(scrambled) == plain, "CryptBytesParallel matches CryptBytes")
check(Crypt.IsEncrypted(scrambled) and not Crypt.IsEncrypted(plain) and not Crypt.IsEncrypted(nil), "IsEncrypted")
local keyed = Crypt.CryptStringWithKey("héllo", "k3y")
check(Crypt.CryptStringWithKey(keyed, "k3y") == "héllo", "CryptStringWithKey round trip")
check(not pcall(Crypt.CryptStringWithKey, "abc", ""), "an empty key is refused")
check(CurrencyCrypt.Decrypt(CurrencyCrypt.Encrypt("1234567")) == "1234567", "CurrencyCrypt round trip")
check(CurrencyCrypt.Encrypt(nil) == "", "CurrencyCrypt.Encrypt(nil)")

-- Timing stamps.
local stamp = TimeStamp.Create("tour")
check(not stamp.isValid and stamp.time == -1, "an open stamp")
stamp:End()
check(stamp.isValid and stamp.time >= 0 and stamp.label == "tour", "an ended stamp")
check(TimeStamp.Get("tour") ~= nil and TimeStamp.Get("Preinit") ~= nil, "TimeStamp.Get")
check(TimeStamp.IndexOf(TimeStamp.count - 1).label == "tour", "the last ended stamp is at the end")
check(TimeStamp.IndexOf(-1) == nil and TimeStamp.IndexOf(TimeStamp.count) == nil, "IndexOf out of range")
check(not pcall(function() stamp.label = "other" end), "label is read-only")

-- Project configuration.
check(ProjectConfig.CLIENT_INPACK_VERSION == "3.23.1", "CLIENT_INPACK_VERSION")
check(#ProjectConfig.COMMIT_SHA > 0 and #ProjectConfig.BUILD_TIME > 0, "COMMIT_SHA and BUILD_TIME")
ProjectConfig.BUILD_TIME = "Sat, 30 Dec 2023 13:23:57 GMT"
check(ProjectConfig.BUILD_TIME == "Sat, 30 Dec 2023 13:23:57 GMT", "BUILD_TIME is writable")
check(ProjectConfig.IsEncryptedProject() == false, "IsEncryptedProject")
check(ProjectConfig.IsVersionNewerThan("3.24.0", "3.23.1"), "IsVersionNewerThan")
check(not pcall(function() ProjectConfig.IS_TEST_MODE = true end), "IS_TEST_MODE is read-only")
check(ApplicationManager.FirstOpenTimeKey == "FirstOpenTime", "FirstOpenTimeKey")

-- The desktop platform.
local platform = Tarrow.PlatformInterface.Instance
check(not platform:IsSystemIOS() and not platform:IsSystemAndroid(), "no mobile system")
check(platform:GetChannel() == 60 and platform:GetLocale() == "zh_CN" and platform:GetCountry() == "CN", "channel and locale")
check(platform:GetLogFlag() and platform:IsPcEmulator() and platform:GetATTStatus() == 3, "log flag, emulator, ATT")
check(platform:GetMCC() == "" and not platform:HasNotch() and platform:GetMemoryUsed() > 0, "empty answers and the resident set")
check(platform:GenerateUUID():match("^%x+%-%x+%-%x+%-%x+%-%x+$"), "GenerateUUID")
local att
platform:RequestATTPermission(function(status) att = status end)
check(att == 1, "RequestATTPermission calls back at once with 1")

-- Content: a text asset of the sample, loose files and paths.
local text
AddressableLoader.LoadText("Text/GameText/EN_US.json", function(t) text = t end)
waitFor(function() return text ~= nil end, 300, "LoadText")
check(json.decode(text).Title_Main == "Islands", "the sample's game text")
waitFor(function() return AddressableLoader.assetLoadingCount == 0 and not AddressableLoader.isLoadingAsset end, 600,
        "the game's own loads (the board) to end")
AddressableLoader.LoadSpriteAtlases()
check(AddressableLoader.IsSpriteAtlasesLoaded(), "the boot preloaded the sprite atlases; a second preload keeps them")
check(PathHelper.GetWritablePath():sub(-1) == "/", "the writable path ends with /")
check(PathHelper.GetCdnPath() == PathHelper.GetWritablePath() .. "cdn/", "GetCdnPath")
check(PathHelper.GetExtension("UI/Main.lua.bytes") == ".bytes" and PathHelper.GetExtension("README") == "", "GetExtension")
check(CDNLoader.LoadText(PathHelper.GetCdnPath() .. "no-such-file.txt") == nil, "a missing CDN text is nil")
check(CDNLoader.LoadLuaFile("No.Such.Module") == nil, "an unlisted Lua file is nil")

-- The Lua host.
local luaThread = LuaEnvironmentThread.Instance
check(luaThread.state == LuaEnvironmentThread.State.Succeeded and not luaThread.luaEnv.disposed, "the prepared environment")
check(LuaManager.Instance.Initialized, "LuaManager.Instance")

-- Engine kinds.
check(Engine.LoadSceneMode.Single == 0 and Engine.LoadSceneMode.Additive == 1, "LoadSceneMode")
check(Engine.SceneManager.sceneCount >= 1 and Engine.SceneManager.GetActiveScene():IsValid(), "the active scene")
local object = Engine.SceneObject.Create("TourObject")
object.transform:SetLocalPosition(1, 2, 3)
local x, y, z = object.transform:GetLocalPosition()
check(x == 1 and y == 2 and z == 3, "transform positions")
check(object.scene.name == Engine.SceneManager.GetActiveScene().name, "a new object is in the active scene")
Engine.Object.Destroy(object)
coroutine.yield()
check(IsNull(object), "a destroyed object reads as null")
Engine.PlayerPrefs.SetString("tour", "visited")
check(Engine.PlayerPrefs.GetString("tour") == "visited" and Engine.PlayerPrefs.GetInt("none", 7) == 7, "preferences")
check(Engine.Time.frameCount > 0 and Engine.Time.deltaTime >= 0, "time")
check(Engine.Screen.width > 0 and Engine.Screen.height > 0 and Engine.Application.isPlaying, "screen and application")
check(ApplicationManager.Instance.Update == nil and LuaManager.Instance.OnDestroy == nil, "engine callbacks are hidden")
Engine.Log.Info("[tour] every class answered")
print("[tour] ok")
