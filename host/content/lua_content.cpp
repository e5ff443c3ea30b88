// Frame-stepped operations start on their component and report their end through an optional
// Lua callback; byte arrays are Lua strings (the in-place transformations return the result).
#include "host/content/lua_content.h"

#include "host/content/addressable_loader.h"
#include "host/content/cdn_loader.h"
#include "host/content/crypt.h"
#include "host/content/currency_crypt.h"
#include "host/content/download_manager.h"
#include "host/content/path_helper.h"
#include "host/content/text_encoding.h"
#include "host/lua/bridge/bridge.h"
#include "host/lua/lua_engine.h"

namespace vorlan {
namespace {

using lua::LuaFunction;

// Lets a callback test for a load that gave no asset: null becomes nil instead of a LuaAsset with
// an empty share.
std::optional<LuaAsset> AssetOrNil(std::shared_ptr<engine::Asset> asset) {
  if (!asset) return std::nullopt;
  return LuaAsset{std::move(asset)};
}
// Adapts a Lua function to a loader's typed callback. The typed share is widened to engine::Asset,
// so the script gets an Engine.Asset whichever loader ran and uses FromAsset when it needs the
// sprite itself.
template <typename T>
std::function<void(std::shared_ptr<T>)> AssetCallback(LuaFunction fn) {
  return [fn = std::move(fn)](std::shared_ptr<T> asset) { fn.CallLogged(AssetOrNil(std::move(asset))); };
}

// Both parameters are taken by value because they must live in the coroutine frame while it is
// suspended; references would dangle once the calling wrapper returned. The callback runs after
// the awaited task has ended.
engine::FrameTask RunThen(engine::FrameTask task, LuaFunction done) {
  co_await task;
  done.CallLogged();
}

// --- AddressableLoader ---
void LoadPrefabAt(std::string key, engine::Transform* parent, float x, float y, float z, LuaFunction callback) {
  // glm::quat takes w first, so (1, 0, 0, 0) is the identity rotation.
  AddressableLoader::LoadPrefab(std::move(key), parent, glm::vec3(x, y, z), glm::quat(1, 0, 0, 0),
                                [fn = std::move(callback)](engine::SceneObject* go) { fn.CallLogged(go); });
}
// The form without coordinates passes 0, 0, 0. Both forms are registered under the one script name
// LoadPrefab.
void LoadPrefab(std::string key, engine::Transform* parent, LuaFunction callback) {
  LoadPrefabAt(std::move(key), parent, 0, 0, 0, std::move(callback));
}
void LoadScene(std::string key, int mode, LuaFunction callback) {
  // Scripts pass the mode as a plain number, so it is checked before the cast; otherwise any
  // integer would become a LoadSceneMode without a matching enumerator. The error names argument
  // 2, the position of mode after key.
  if (mode != static_cast<int>(engine::LoadSceneMode::Single) && mode != static_cast<int>(engine::LoadSceneMode::Additive)) {
    throw lua::ArgError(2, "Engine.LoadSceneMode");
  }
  AddressableLoader::LoadScene(std::move(key), static_cast<engine::LoadSceneMode>(mode),
                               [fn = std::move(callback)](engine::SceneInstance instance) {
                                 // The scene is read only from a valid instance; for an invalid
                                 // one LuaScene::Of is given null.
                                 fn.CallLogged(LuaScene::Of(instance.IsValid() ? instance.scene : nullptr));
                               });
}
void UnloadScene(std::string sceneName, LuaFunction callback) {
  AddressableLoader::UnloadScene(std::move(sceneName), [fn = std::move(callback)](std::string name) {
    fn.CallLogged(std::move(name));
  });
}
// The loader gets only the raw pointer. The script's LuaAsset keeps its own share, so the C++
// object outlives this call for as long as the script holds that value.
void ReleaseAsset(const LuaAsset& asset) { AddressableLoader::ReleaseAsset(asset.asset.get()); }
void LoadText(std::string path, LuaFunction callback) {
  // The optional is passed on as it is, so a load without text calls back with nil, which a script
  // can tell from an empty file's "".
  AddressableLoader::LoadText(std::move(path), [fn = std::move(callback)](std::optional<std::string> text) {
    fn.CallLogged(std::move(text));
  });
}
void LoadSprite(std::string key, LuaFunction callback) {
  AddressableLoader::LoadSprite(std::move(key), AssetCallback<engine::Sprite>(std::move(callback)));
}
void LoadAudioClip(std::string key, LuaFunction callback) {
  AddressableLoader::LoadAudioClip(std::move(key), AssetCallback<engine::AudioClip>(std::move(callback)));
}
// Delivers the template asset, unlike LoadPrefab, whose callback receives a scene object.
void LoadGameObject(std::string key, LuaFunction callback) {
  AddressableLoader::LoadGameObject(std::move(key), AssetCallback<engine::ObjectTemplateAsset>(std::move(callback)));
}
LuaAsset LoadSpriteByBase64(std::string_view text) { return LuaAsset{AddressableLoader::LoadSpriteByBase64(text)}; }
// Counterpart of RunThen for engine::Task: the callback is attached as a continuation, so no
// component is needed to step it.
void ClearThen(engine::Task<> task, LuaFunction done) {
  task.Then([done = std::move(done)] { done.CallLogged(); });
}
void Clear(LuaFunction done) { ClearThen(AddressableLoader::Clear(), std::move(done)); }
void ClearTextAsset(LuaFunction done) { ClearThen(AddressableLoader::ClearTextAsset(), std::move(done)); }

// --- DownloadManager ---
DownloadManager::ResultCallback ResultOf(LuaFunction fn) {
  // An omitted Lua callback becomes an empty std::function, which the receiver can test for. A
  // lambda wrapped around an invalid function would look like a callback that is set.
  if (!fn.valid()) return {};
  return [fn = std::move(fn)](bool ok) { fn.CallLogged(ok); };
}
// Both counts are 32-bit, as ProgressCallback declares them, while SizeOf below carries 64-bit
// sizes.
DownloadManager::ProgressCallback ProgressOf(LuaFunction fn) {
  if (!fn.valid()) return {};
  return [fn = std::move(fn)](std::int32_t downloaded, std::int32_t total) { fn.CallLogged(downloaded, total); };
}
std::function<void(std::int64_t)> SizeOf(LuaFunction fn) {
  return [fn = std::move(fn)](std::int64_t size) { fn.CallLogged(size); };
}
DownloadManager* Downloads() { return DownloadManager::Instance(); }
// RunThen takes over the check's FrameTask, so the manager runs a single coroutine: first the
// check, then the callback. UpdateCatalog is built the same way.
void CheckRemoteHotfixFolder(DownloadManager& m, LuaFunction done) {
  m.StartCoroutine(RunThen(m.CheckRemoteHotfixFolder(), std::move(done)));
}
void UpdateCatalog(DownloadManager& m, LuaFunction done) { m.StartCoroutine(RunThen(m.UpdateCatalog(), std::move(done))); }
void TryDownloadAsync(DownloadManager& m, std::vector<std::string> labels, LuaFunction result, LuaFunction progress) {
  m.TryDownloadAsync(std::move(labels), ResultOf(std::move(result)), ProgressOf(std::move(progress)));
}
void Download(DownloadManager& m, std::vector<std::string> labels, LuaFunction result, LuaFunction progress) {
  // The task handle ends with this function and its bool is not returned; the script learns the
  // outcome through the result callback.
  engine::Task<bool> task = m.Download(std::move(labels), ResultOf(std::move(result)), ProgressOf(std::move(progress)));
}
void GetDownloadSizeAsync(DownloadManager& m, std::vector<std::string> labels, LuaFunction callback) {
  m.GetDownloadSizeAsync(std::move(labels), SizeOf(std::move(callback)));
}
// The static form needs a component to run on: the download manager's.
void GetDownloadSize(std::vector<std::string> labels, LuaFunction callback) {
  DownloadManager* m = DownloadManager::Instance();
  // Without a manager nothing would step the coroutine and the callback would never come, so the
  // call fails at once.
  if (!m) throw std::runtime_error("there is no DownloadManager");
  m->StartCoroutine(DownloadManager::GetDownloadSize(std::move(labels), SizeOf(std::move(callback))));
}
// The unit, an out parameter in C++, becomes the second element of the result. The call has its
// own statement, so unit is filled before it is copied into the tuple.
std::tuple<float, std::string> FormatedDownloadSize(std::int64_t sizeInBytes) {
  std::string unit;
  const float value = DownloadManager::GetFormatedDownloadSize(sizeInBytes, unit);
  return {value, unit};
}
std::string CacheCatalogFolder() { return DownloadManager::CacheCatalogFolder().string(); }

// --- Crypt, CurrencyCrypt ---
std::string CryptBytes(std::string bytes) {
  // The parameter is the script's bytes by value and serves as the work buffer. A false result
  // must throw: the script could not tell bytes returned after a failure from transformed ones.
  if (!Crypt::CryptBytes(bytes)) throw std::runtime_error("no usable content key is configured");
  return bytes;
}
std::string CryptBytesParallel(std::string bytes) {
  if (!Crypt::CryptBytesParallel(bytes)) throw std::runtime_error("no usable content key is configured");
  return bytes;
}
// Failure is a false return here, whereas the byte forms above throw.
bool CryptFile(std::string source, std::string target) { return Crypt::CryptFile(source, target); }
// Crypt takes and returns UTF-16 here, so input and key are converted from UTF-8 and the result is
// converted back. No result is reported as an error in argument 2, the key.
std::string CryptStringWithKey(std::string_view input, std::string_view key) {
  std::optional<std::u16string> out = Crypt::CryptStringWithKey(Utf8ToUtf16(input), Utf8ToUtf16(key));
  if (!out) throw lua::ArgError(2, "non-empty key");
  return Utf16ToUtf8(*out);
}
// The nullptr_t forms give nil a defined answer beside the string forms: IsEncrypted(nil) is false
// and Encrypt(nil) is an empty string.
bool IsEncryptedNil(std::nullptr_t) { return false; }
bool IsEncrypted(std::string_view bytes) { return Crypt::IsEncryptedBytes(bytes); }
std::string CurrencyEncryptNil(std::nullptr_t) { return {}; }
std::string CurrencyEncrypt(std::string_view content) { return CurrencyCrypt::EncryptUtf8(content); }
// Unlike Encrypt, Decrypt refuses nil with an argument error instead of returning an empty string.
std::string CurrencyDecryptNil(std::nullptr_t) { throw lua::ArgError(1, "string"); }
std::string CurrencyDecrypt(std::string_view data) { return CurrencyCrypt::DecryptUtf8(data); }

// --- CDNLoader ---
std::optional<std::string> LoadLuaFile(std::string fileName) { return CDNLoader::LoadLuaFile(fileName); }
void LoadImage(std::string fullPath, LuaFunction callback) {
  CDNLoader::LoadImage(fullPath, AssetCallback<engine::Sprite>(std::move(callback)));
}

}  // namespace

// The quoted names are what scripts call, so changing one breaks scripts while the C++ still
// compiles. Two functions under one name are overloads: LoadPrefab(key, parent, callback) reaches
// LoadPrefab, and the form with x, y, z before the callback reaches LoadPrefabAt.
void RegisterContentLuaClasses(lua::LuaEnv& env) {
  env.Class<AddressableLoader>("AddressableLoader")
      .StaticMethod<&AddressableLoader::EnableLogging>("EnableLogging")
      .StaticMethod<&AddressableLoader::DisableLogging>("DisableLogging")
      .StaticMethod<&LoadPrefab, &LoadPrefabAt>("LoadPrefab")
      .StaticMethod<&LoadScene>("LoadScene")
      .StaticMethod<&UnloadScene>("UnloadScene")
      .StaticMethod<&AddressableLoader::MoveToActiveScene>("MoveToActiveScene")
      .StaticMethod<&ReleaseAsset>("ReleaseAsset")
      .StaticMethod<&AddressableLoader::Destroy>("Destroy")
      .StaticMethod<&LoadText>("LoadText")
      .StaticMethod<&LoadSprite>("LoadSprite")
      .StaticMethod<&LoadAudioClip>("LoadAudioClip")
      .StaticMethod<&LoadGameObject>("LoadGameObject")
      .StaticMethod<&LoadSpriteByBase64>("LoadSpriteByBase64")
      .StaticMethod<&Clear>("Clear")
      .StaticMethod<&AddressableLoader::LoadSpriteAtlases>("LoadSpriteAtlases")
      .StaticMethod<&AddressableLoader::IsSpriteAtlasesLoaded>("IsSpriteAtlasesLoaded")
      .StaticMethod<&ClearTextAsset>("ClearTextAsset")
      .StaticProperty<&AddressableLoader::assetLoadingCount>("assetLoadingCount")
      .StaticProperty<&AddressableLoader::isLoadingAsset>("isLoadingAsset")
      .StaticProperty<&AddressableLoader::isLoadingScene>("isLoadingScene")
      .StaticProperty<&AddressableLoader::isUnloadingScene>("isUnloadingScene")
      .StaticProperty<&AddressableLoader::isCleanUp>("isCleanUp");
  // Free functions whose first parameter is DownloadManager& are registered as methods, with the
  // instance filling that parameter. This lets the wrappers turn Lua functions into std::function
  // before calling the member. Members with plain signatures, such as Init and ClearCache, are
  // registered directly.
  env.Class<DownloadManager>("DownloadManager")
      .Base<engine::Behaviour>()
      .StaticProperty<&Downloads>("Instance")
      .Method<&DownloadManager::Init>("Init")
      .Method<&TryDownloadAsync>("TryDownloadAsync")
      .Method<&GetDownloadSizeAsync>("GetDownloadSizeAsync")
      .StaticMethod<&GetDownloadSize>("GetDownloadSize")
      .Method<&UpdateCatalog>("UpdateCatalog")
      .StaticMethod<&FormatedDownloadSize>("GetFormatedDownloadSize")
      .Method<&Download>("Download")
      .Method<&CheckRemoteHotfixFolder>("CheckRemoteHotfixFolder")
      .StaticProperty<&CacheCatalogFolder>("CacheCatalogFolder")
      .Method<&DownloadManager::GetCachedAssetBundleInfo>("GetCachedAssetBundleInfo")
      .Method<&DownloadManager::GetCachedAssetBundlesSize>("GetCachedAssetBundlesSize")
      .Method<&DownloadManager::ClearCache>("ClearCache");
  // LoadLuaFile and LoadImage go through the wrappers above; the others are bound to CDNLoader
  // itself.
  env.Class<CDNLoader>("CDNLoader")
      .StaticMethod<&CDNLoader::AddFile>("AddFile")
      .StaticMethod<&CDNLoader::Clear>("Clear")
      .StaticMethod<&LoadLuaFile>("LoadLuaFile")
      .StaticMethod<&CDNLoader::LoadText>("LoadText")
      .StaticMethod<&LoadImage>("LoadImage");
  env.Class<PathHelper>("PathHelper")
      .StaticMethod<&PathHelper::Init>("Init")
      .StaticMethod<&PathHelper::GetWritablePath>("GetWritablePath")
      .StaticMethod<&PathHelper::GetCdnPath>("GetCdnPath")
      .StaticMethod<&PathHelper::GetDataPath>("GetDataPath")
      .StaticMethod<&PathHelper::GetExtension>("GetExtension");
  env.Class<Crypt>("Crypt")
      .StaticMethod<&CryptBytes>("CryptBytes")
      .StaticMethod<&CryptStringWithKey>("CryptStringWithKey")
      .StaticMethod<&CryptFile>("CryptFile")
      .StaticMethod<&CryptBytesParallel>("CryptBytesParallel")
      .StaticMethod<&IsEncryptedNil, &IsEncrypted>("IsEncrypted");
  // For both names the argument's type selects the form: nil the nullptr_t one, a string the
  // string_view one.
  env.Class<CurrencyCrypt>("CurrencyCrypt")
      .StaticMethod<&CurrencyEncryptNil, &CurrencyEncrypt>("Encrypt")
      .StaticMethod<&CurrencyDecryptNil, &CurrencyDecrypt>("Decrypt");
}

}  // namespace vorlan
