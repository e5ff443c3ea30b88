---@meta
-- Annotations of the host classes scripts can reach, for the Lua language server.
-- Generated from the host's registration list by `./build/apps/vorlan-host/vorlan-host --lua-api-docs docs`; do not edit by hand.

---@class HostEvent
local HostEvent = {}
---@param fn function
function HostEvent:Add(fn) end
---@param fn function
function HostEvent:Remove(fn) end

---@class AddressableLoader
---@field assetLoadingCount integer static, read-only
---@field isLoadingAsset boolean static, read-only
---@field isLoadingScene boolean static, read-only
---@field isUnloadingScene boolean static, read-only
---@field isCleanUp boolean static, read-only
AddressableLoader = {}

function AddressableLoader.EnableLogging() end

function AddressableLoader.DisableLogging() end

---@param a1 string
---@param a2 Engine.Transform?
---@param a3 function?
---@overload fun(a1: string, a2: Engine.Transform?, a3: number, a4: number, a5: number, a6: function?)
function AddressableLoader.LoadPrefab(a1, a2, a3) end

---@param a1 string
---@param a2 integer
---@param a3 function?
function AddressableLoader.LoadScene(a1, a2, a3) end

---@param a1 string
---@param a2 function?
function AddressableLoader.UnloadScene(a1, a2) end

---@param a1 Engine.SceneObject?
function AddressableLoader.MoveToActiveScene(a1) end

---@param a1 Engine.Asset
function AddressableLoader.ReleaseAsset(a1) end

---@param a1 Engine.SceneObject?
function AddressableLoader.Destroy(a1) end

---@param a1 string
---@param a2 function?
function AddressableLoader.LoadText(a1, a2) end

---@param a1 string
---@param a2 function?
function AddressableLoader.LoadSprite(a1, a2) end

---@param a1 string
---@param a2 function?
function AddressableLoader.LoadAudioClip(a1, a2) end

---@param a1 string
---@param a2 function?
function AddressableLoader.LoadGameObject(a1, a2) end

---@param a1 string
---@return Engine.Asset
function AddressableLoader.LoadSpriteByBase64(a1) end

---@param a1 function?
function AddressableLoader.Clear(a1) end

function AddressableLoader.LoadSpriteAtlases() end

---@return boolean
function AddressableLoader.IsSpriteAtlasesLoaded() end

---@param a1 function?
function AddressableLoader.ClearTextAsset(a1) end

---@class ApplicationManager : Engine.Behaviour
---@field Instance ApplicationManager? static, read-only
---@field gameStarted boolean instance, read-write
---@field FirstOpenTimeKey string static, read-write
ApplicationManager = {}

function ApplicationManager.Exit() end

---@param a1 boolean
function ApplicationManager:Restart(a1) end

function ApplicationManager:LocalizationRestart() end

function ApplicationManager:CheckRemoteHotfixRestart() end

function ApplicationManager:EnterGame() end

---@class AppsFlyerAdapter
AppsFlyerAdapter = {}

---@param a1 string
function AppsFlyerAdapter.SetCuid(a1) end

---@return string
function AppsFlyerAdapter.GetAppsFlyerId() end

---@param a1 table<string, string>
function AppsFlyerAdapter.SetConversionDict(a1) end

---@param a1 string
function AppsFlyerAdapter.SetAttribution(a1) end

---@return string
function AppsFlyerAdapter.GetPid() end

---@return string
function AppsFlyerAdapter.GetTrackerName() end

---@return string
function AppsFlyerAdapter.GetNetworkName() end

---@param a1 string
function AppsFlyerAdapter.TrackEvent(a1) end

---@param a1 string
---@param a2 string
---@param a3 integer
---@param a4 boolean
function AppsFlyerAdapter.TrackEventWithUidAndTime(a1, a2, a3, a4) end

---@param a1 string
---@param a2 string
---@param a3 string
---@param a4 string
---@param a5 string
function AppsFlyerAdapter.TrackIAP(a1, a2, a3, a4, a5) end

---@class ArtText : Engine.Behaviour
---@field m_shadowText Engine.RichTextLabel? instance, read-write
---@field m_contentText Engine.RichTextLabel? instance, read-write
ArtText = {}

---@param a1 Engine.SceneObject
---@return ArtText?
function ArtText.Get(a1) end

---@param a1 Engine.SceneObject
---@return ArtText?
function ArtText.Add(a1) end

---@param a1 string
function ArtText:SetText(a1) end

---@class AssetRefContainer : Engine.Behaviour
---@field assetGUID string? instance, read-only
---@field deadTime number instance, read-write
AssetRefContainer = {}

---@param a1 string
function AssetRefContainer:Init(a1) end

function AssetRefContainer:Reinit() end

function AssetRefContainer:Cleanup() end

---@class AudioPlayer : Engine.Behaviour
---@field Instance AudioPlayer? static, read-only
---@field effectMute boolean instance, read-write
---@field bgmMute boolean instance, read-write
AudioPlayer = {}

---@param a1 ResConfig
---@param a2 boolean
---@return integer
function AudioPlayer:Play(a1, a2) end

---@param a1 integer
function AudioPlayer:Stop(a1) end

function AudioPlayer:StopAll() end

---@param a1 ResConfig
function AudioPlayer:PlayBGM(a1) end

function AudioPlayer:StopBGM() end

---@class AutoTestingContext
---@field method string instance, read-only
---@field path string instance, read-only
---@field query string instance, read-only
---@field headers table<string, string> instance, read-only
---@field body string instance, read-only
---@field status integer instance, read-write
---@field responseHeaders table<string, string> instance, read-write
---@field responseBody string instance, read-only
AutoTestingContext = {}

---@param a1 string
---@return string?
function AutoTestingContext:GetHeader(a1) end

---@param a1 string
---@return string?
function AutoTestingContext:GetParam(a1) end

---@class AutoTestingServer : Engine.Behaviour
---@field Instance AutoTestingServer? static, read-only
---@field concurrentCount integer instance, read-write
---@field defaultTimeOutMs integer instance, read-write
---@field serverUrl string instance, read-write
---@field writableFilePath string instance, read-write
---@field bNeedDraw boolean instance, read-write
---@field fPositionX number instance, read-write
---@field fPositionY number instance, read-write
---@field port integer instance, read-only
---@field listening boolean instance, read-only
AutoTestingServer = {}

---@param a1 function?
function AutoTestingServer:SetRequestHandleFunc(a1) end

function AutoTestingServer:ClearRequestHandleFuncs() end

---@param a1 AutoTestingContext?
---@param a2 string
---@param a3 boolean
---@return boolean
function AutoTestingServer:FillResponseWithStr(a1, a2, a3) end

---@param a1 string
---@param a2 string
---@return boolean
---@overload fun(self: AutoTestingServer, a1: string, a2: string, a3: function?): boolean
function AutoTestingServer:DownloadFile(a1, a2) end

---@param a1 string
function AutoTestingServer:ShowClickPoint(a1) end

function AutoTestingServer:HideClickPoint() end

--- The byte forms take Lua strings for the input and the output buffer and return the count (-1 on failure) and a new string: the output buffer with the values written (unchanged on failure). `MapAlphabet` and `UnmapAlphabet` return success and the new buffer.
---@class Base32
Base32 = {}

---@param a1 integer
---@return integer
function Base32.GetEncode32Length(a1) end

---@param a1 integer
---@return integer
function Base32.GetDecode32Length(a1) end

---@param a1 integer
---@param a2 boolean
---@return string
---@overload fun(a1: string, a2: integer, a3: integer, a4: string, a5: integer): integer, string
function Base32.Encode(a1, a2) end

---@param a1 string
---@return integer
---@overload fun(a1: string, a2: integer, a3: integer, a4: string, a5: integer): integer, string
function Base32.Decode(a1) end

---@param a1 string
---@param a2 integer
---@param a3 integer
---@return boolean
---@return string
function Base32.MapAlphabet(a1, a2, a3) end

---@param a1 string
---@param a2 integer
---@param a3 integer
---@return boolean
---@return string
function Base32.UnmapAlphabet(a1, a2, a3) end

--- A value type: assignments copy it. GetBezier3D returns start, end, startTangent and endTangent.
---@class BezierConfig
---@overload fun(): BezierConfig
---@field control1 Engine.Vector2 instance, read-write
---@field control2 Engine.Vector2 instance, read-write
---@field to Engine.Vector2 instance, read-write
---@field from Engine.Vector2 instance, read-write
---@field posType integer instance, read-write
---@field easeType integer instance, read-write
---@field transform Engine.Transform? instance, read-write
---@field time number instance, read-write
---@field timer number instance, read-write
---@field completed boolean instance, read-only
BezierConfig = {}

---@return BezierConfig
function BezierConfig.New() end

---@param a1 number
function BezierConfig:Update(a1) end

---@return Engine.Vector3
---@return Engine.Vector3
---@return Engine.Vector3
---@return Engine.Vector3
function BezierConfig:GetBezier3D() end

---@param a1 number
---@return number
function BezierConfig:EasedT(a1) end

---@param a1 number
---@param a2 number
---@param a3 number
---@param a4 number
---@param a5 number
---@return number
function BezierConfig.BezierAt(a1, a2, a3, a4, a5) end

--- GetBezier(index) returns whether the move exists, then start, end, startTangent and endTangent; MoveTo's timeFunc maps the linear parameter in [0, 1] to the eased one.
---@class BezierMoveManager : Engine.Behaviour
---@field Instance BezierMoveManager? static, read-only
---@field count integer instance, read-only
BezierMoveManager = {}

---@param a1 Engine.SceneObject?
---@param a2 Engine.Vector2
---@param a3 Engine.Vector2
---@param a4 number
---@param a5 Engine.Vector2
---@param a6 Engine.Vector2
---@param a7 boolean
---@param a8 boolean
---@param a9 function?
---@param a10 function?
function BezierMoveManager:MoveTo(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10) end

---@param a1 Engine.SceneObject?
function BezierMoveManager:Cancel(a1) end

---@param a1 integer
---@return boolean
---@return Engine.Vector3
---@return Engine.Vector3
---@return Engine.Vector3
---@return Engine.Vector3
function BezierMoveManager:GetBezier(a1) end

---@class BufferBlockReader
---@field TotalRead integer instance, read-only
BufferBlockReader = {}

---@param a1 integer
---@return string?
function BufferBlockReader:read(a1) end

---@return integer?
function BufferBlockReader:readMessageId() end

---@return integer
function BufferBlockReader:GetTotalRead() end

---@return integer
function BufferBlockReader:GetLeftLength() end

---@return boolean
function BufferBlockReader:End() end

---@class BufferBlockWriter
---@field TotalWrite integer instance, read-only
BufferBlockWriter = {}

---@param a1 string
---@return boolean
function BufferBlockWriter:write(a1) end

---@param a1 integer
---@return boolean
function BufferBlockWriter:writeMessageId(a1) end

---@return integer
function BufferBlockWriter:GetTotalWrite() end

---@class CDNLoader
CDNLoader = {}

---@param a1 string
---@param a2 string
function CDNLoader.AddFile(a1, a2) end

function CDNLoader.Clear() end

---@param a1 string
---@return string?
function CDNLoader.LoadLuaFile(a1) end

---@param a1 string
---@return string?
function CDNLoader.LoadText(a1) end

---@param a1 string
---@param a2 function?
function CDNLoader.LoadImage(a1, a2) end

---@class CSErrorMonitor : Engine.Behaviour
---@field Instance CSErrorMonitor? static, read-only
---@field serverTimeDelta integer instance, read-write
---@field userId integer instance, read-write
---@field hasError boolean instance, read-only
---@field TestCacheSendErrorLog string instance, read-only
CSErrorMonitor = {}

---@param a1 string
function CSErrorMonitor:AddLogIgnorePrefix(a1) end

function CSErrorMonitor:ResetDatas() end

function CSErrorMonitor:Init() end

---@param a1 string
---@param a2 string
---@param a3 string
---@param a4 string
function CSErrorMonitor:SendBIInfo(a1, a2, a3, a4) end

---@param a1 boolean
function CSErrorMonitor:TrySendBI(a1) end

---@return string
function CSErrorMonitor:GetServerTime() end

---@param a1 string
---@param a2 boolean
---@param a3 boolean
function CSErrorMonitor.OpenForceRestartWindow(a1, a2, a3) end

---@class CameraDrag : Engine.Behaviour
---@field mStartTouchPos Engine.Vector2 instance, read-only
---@field mStartCameraPos Engine.Vector3 instance, read-only
---@field mScreenFactor number instance, read-only
---@field IslandInput Engine.SceneObject? instance, read-write
---@field dragging boolean instance, read-only
CameraDrag = {}

---@param a1 Engine.SceneObject
---@return CameraDrag?
function CameraDrag.Get(a1) end

---@param a1 Engine.SceneObject
---@return CameraDrag?
function CameraDrag.Add(a1) end

---@param a1 Engine.PointerEventData
function CameraDrag:OnDown(a1) end

---@param a1 Engine.PointerEventData
function CameraDrag:OnDrag(a1) end

---@param a1 Engine.PointerEventData
function CameraDrag:OnUp(a1) end

function CameraDrag:OnCloseInput() end

---@class Crypt
Crypt = {}

---@param a1 string
---@return string
function Crypt.CryptBytes(a1) end

---@param a1 string
---@param a2 string
---@return string
function Crypt.CryptStringWithKey(a1, a2) end

---@param a1 string
---@param a2 string
---@return boolean
function Crypt.CryptFile(a1, a2) end

---@param a1 string
---@return string
function Crypt.CryptBytesParallel(a1) end

---@param a1 nil
---@return boolean
---@overload fun(a1: string): boolean
function Crypt.IsEncrypted(a1) end

---@class CullGroupController : Engine.Behaviour
---@field Radius number instance, read-write
---@field Offset Engine.Vector3 instance, read-write
CullGroupController = {}

---@param a1 Engine.SceneObject
---@return CullGroupController?
function CullGroupController.Get(a1) end

---@param a1 Engine.SceneObject
---@return CullGroupController?
function CullGroupController.Add(a1) end

function CullGroupController:Init() end

function CullGroupController:UpdatePos() end

---@return boolean
function CullGroupController:AutoSize() end

function CullGroupController:PublicOnDestroy() end

---@param a1 boolean
function CullGroupController:SetCullVisible(a1) end

---@class CurrencyCrypt
CurrencyCrypt = {}

---@param a1 nil
---@return string
---@overload fun(a1: string): string
function CurrencyCrypt.Encrypt(a1) end

---@param a1 nil
---@return string
---@overload fun(a1: string): string
function CurrencyCrypt.Decrypt(a1) end

---@class DataResource
---@field ConfigMapNames string[] static, read-only
---@field TextAssetMap TextResConfigMap? static, read-write
---@field ElementNameMap ElementNameMap? static, read-write
---@field ElementUIConfigMap ElementUIConfigMap? static, read-write
DataResource = {}

---@param a1 function?
function DataResource.LoadDataConfig(a1) end

---@param a1 string
---@return ResConfigMap?
function DataResource.GetConfigMap(a1) end

---@param a1 string
---@param a2 ResConfigMap?
function DataResource.SetConfigMap(a1, a2) end

---@class DebugInfo : Engine.Behaviour
DebugInfo = {}

---@param a1 string
function DebugInfo:SetInfo(a1) end

---@param a1 string
function DebugInfo:SetErrorCode(a1) end

---@class DisposableBehaviour : Engine.Behaviour
DisposableBehaviour = {}

---@class DownloadInfo
---@field location string instance, read-write
---@field startTime number instance, read-write
---@field endTime number instance, read-write
---@field success boolean instance, read-write
---@field isDone boolean instance, read-only
DownloadInfo = {}

---@return string
function DownloadInfo:ToString() end

---@class DownloadManager : Engine.Behaviour
---@field Instance DownloadManager? static, read-only
---@field CacheCatalogFolder string static, read-only
DownloadManager = {}

function DownloadManager:Init() end

---@param a1 string[]
---@param a2 function?
---@param a3 function?
function DownloadManager:TryDownloadAsync(a1, a2, a3) end

---@param a1 string[]
---@param a2 function?
function DownloadManager:GetDownloadSizeAsync(a1, a2) end

---@param a1 string[]
---@param a2 function?
function DownloadManager.GetDownloadSize(a1, a2) end

---@param a1 function?
function DownloadManager:UpdateCatalog(a1) end

---@param a1 integer
---@return number
---@return string
function DownloadManager.GetFormatedDownloadSize(a1) end

---@param a1 string[]
---@param a2 function?
---@param a3 function?
function DownloadManager:Download(a1, a2, a3) end

---@param a1 function?
function DownloadManager:CheckRemoteHotfixFolder(a1) end

---@return string
function DownloadManager:GetCachedAssetBundleInfo() end

---@return integer
function DownloadManager:GetCachedAssetBundlesSize() end

function DownloadManager:ClearCache() end

---@param a1 string
---@param a2 function?
function DownloadManager:MuteDownload(a1, a2) end

---@return integer
function DownloadManager:GetDownloadCount() end

---@param a1 integer
---@return DownloadInfo
function DownloadManager:GetDownloadInfo(a1) end

---@enum EBezierEaseType
EBezierEaseType = {
  Linear = 0,
  Sin = 1,
}

---@enum EBezierPosType
EBezierPosType = {
  Local = 0,
  World = 1,
}

---@class EaseSlider : Engine.Behaviour
---@field m_minDuration number instance, read-write
---@field slider Engine.Slider? instance, read-write
EaseSlider = {}

---@param a1 Engine.SceneObject
---@return EaseSlider?
function EaseSlider.Get(a1) end

---@param a1 Engine.SceneObject
---@return EaseSlider?
function EaseSlider.Add(a1) end

---@param a1 number
function EaseSlider:SetValue(a1) end

---@return number
function EaseSlider:GetValue() end

---@return number
function EaseSlider:GetValueForDisplay() end

---@param a1 function?
function EaseSlider:SetConsistencyCallback(a1) end

---@class ElementAnimation : Engine.Behaviour
---@field playingCount integer instance, read-only
ElementAnimation = {}

---@param a1 Engine.SceneObject
---@return ElementAnimation?
function ElementAnimation.Get(a1) end

---@param a1 Engine.SceneObject
---@return ElementAnimation?
function ElementAnimation.Add(a1) end

---@param a1 Engine.SceneObject?
---@param a2 string
function ElementAnimation:PlayAnimation(a1, a2) end

---@param a1 Engine.SceneObject?
---@return boolean
function ElementAnimation:IsPlaying(a1) end

---@class ElementEffectPlayer : Engine.Behaviour
---@field effectCount integer instance, read-only
ElementEffectPlayer = {}

---@param a1 Engine.SceneObject
---@return ElementEffectPlayer?
function ElementEffectPlayer.Get(a1) end

---@param a1 Engine.SceneObject
---@return ElementEffectPlayer?
function ElementEffectPlayer.Add(a1) end

---@param a1 integer
---@return integer
function ElementEffectPlayer:PlayEffect(a1) end

---@param a1 ResConfig
---@param a2 integer
---@param a3 number
---@param a4 function?
---@return integer
function ElementEffectPlayer:PlayEffectWithResConfig(a1, a2, a3, a4) end

---@param a1 integer
function ElementEffectPlayer:StopEffect(a1) end

---@param a1 integer
---@param a2 boolean
function ElementEffectPlayer:ShowEffectsOfParent(a1, a2) end

function ElementEffectPlayer:Clear() end

---@class ElementInUI : Engine.Behaviour
---@field bLoading boolean instance, read-only
---@field UseConfigScaleAll boolean instance, read-write
---@field content Engine.Image? instance, read-write
ElementInUI = {}

---@param a1 Engine.SceneObject
---@return ElementInUI?
function ElementInUI.Get(a1) end

---@param a1 Engine.SceneObject
---@return ElementInUI?
function ElementInUI.Add(a1) end

---@param a1 string
---@param a2 boolean
---@param a3 function?
function ElementInUI:Init(a1, a2, a3) end

function ElementInUI:UpdateShow() end

---@param a1 boolean
function ElementInUI:SetUseConfigScaleAll(a1) end

---@class ElementNameMap
---@overload fun(): ElementNameMap
---@field Count integer instance, read-only
ElementNameMap = {}

---@return ElementNameMap
function ElementNameMap.New() end

---@param a1 string
---@return string
function ElementNameMap:GetResourceName(a1) end

---@param a1 string
---@param a2 string
function ElementNameMap:Set(a1, a2) end

--- An addition to the host classes scripts could reach before: board element pictures call it.
---@class ElementSprite : Engine.Behaviour
---@field UseConfigScaleAll boolean instance, read-write
---@field content Engine.SpriteRenderer? instance, read-write
ElementSprite = {}

---@param a1 Engine.SceneObject
---@return ElementSprite?
function ElementSprite.Get(a1) end

---@param a1 Engine.SceneObject
---@return ElementSprite?
function ElementSprite.Add(a1) end

---@param a1 string
---@param a2 boolean
---@param a3 function?
function ElementSprite:Init(a1, a2, a3) end

function ElementSprite:UpdateShow() end

---@class ElementUIConfig
---@overload fun(): ElementUIConfig
---@field name string instance, read-write
---@field scale number instance, read-write
---@field offset number[] instance, read-write
ElementUIConfig = {}

---@return ElementUIConfig
function ElementUIConfig.New() end

---@class ElementUIConfigMap
---@field Count integer instance, read-only
ElementUIConfigMap = {}

---@param a1 string
---@return ElementUIConfig?
function ElementUIConfigMap:GetConfigByName(a1) end

Engine = {}

---@class Engine.AnimationState
---@field timeScale number instance, read-write
---@field trackCount integer instance, read-only
Engine.AnimationState = {}

---@param a1 integer
---@param a2 string
---@param a3 boolean
---@return Engine.TrackEntry?
function Engine.AnimationState:SetAnimation(a1, a2, a3) end

---@param a1 integer
---@param a2 string
---@param a3 boolean
---@param a4 number
---@return Engine.TrackEntry?
function Engine.AnimationState:AddAnimation(a1, a2, a3, a4) end

---@param a1 integer
---@return Engine.TrackEntry?
function Engine.AnimationState:GetCurrent(a1) end

---@param a1 integer
function Engine.AnimationState:ClearTrack(a1) end

function Engine.AnimationState:ClearTracks() end

---@param a1 function?
function Engine.AnimationState:SetOnStart(a1) end

---@param a1 function?
function Engine.AnimationState:SetOnInterrupt(a1) end

---@param a1 function?
function Engine.AnimationState:SetOnEnd(a1) end

---@param a1 function?
function Engine.AnimationState:SetOnComplete(a1) end

---@param a1 function?
function Engine.AnimationState:SetOnEvent(a1) end

---@param a1 Engine.TrackEntry
---@param a2 function?
function Engine.AnimationState:SetOnEntryEvent(a1, a2) end

---@class Engine.Animator : Engine.Behaviour
---@field stateTime number instance, read-only
---@field speed number instance, read-write
---@field currentState string instance, read-only
---@field normalizedTime number instance, read-only
Engine.Animator = {}

---@param a1 Engine.SceneObject
---@return Engine.Animator?
function Engine.Animator.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.Animator?
function Engine.Animator.Add(a1) end

---@param a1 string
---@return boolean
function Engine.Animator:Play(a1) end

---@class Engine.Application
---@field isPlaying boolean static, read-only
---@field targetFrameRate integer static, read-write
---@field identifier string static, read-only
---@field version string static, read-only
---@field deviceUniqueIdentifier string static, read-only
---@field deviceModel string static, read-only
---@field operatingSystem string static, read-only
---@field internetReachability integer static, read-only
---@field screenRefreshRate integer static, read-only
---@field systemLanguage string static, read-only
Engine.Application = {}

function Engine.Application.Quit() end

---@class Engine.Asset
---@field name string instance, read-only
---@field type integer instance, read-only
Engine.Asset = {}

---@return boolean
function Engine.Asset:IsNull() end

---@return string?
function Engine.Asset:EncodeToPNGData() end

---@class Engine.AssetReference
---@field AssetGUID string instance, read-only
---@field IsDone boolean instance, read-only
Engine.AssetReference = {}

---@return boolean
function Engine.AssetReference:RuntimeKeyIsValid() end

---@return boolean
function Engine.AssetReference:IsValid() end

---@return string
function Engine.AssetReference:ToString() end

---@class Engine.AudioClip
---@field name string instance, read-only
---@field length number instance, read-only
---@field channels integer instance, read-only
---@field frequency integer instance, read-only
---@field samples integer instance, read-only
Engine.AudioClip = {}

---@param a1 Engine.Asset
---@return Engine.AudioClip?
function Engine.AudioClip.FromAsset(a1) end

---@class Engine.AudioSource : Engine.Behaviour
---@field clip Engine.AudioClip? instance, read-write
---@field loop boolean instance, read-write
---@field mute boolean instance, read-write
---@field volume number instance, read-write
---@field isPlaying boolean instance, read-only
Engine.AudioSource = {}

---@param a1 Engine.SceneObject
---@return Engine.AudioSource?
function Engine.AudioSource.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.AudioSource?
function Engine.AudioSource.Add(a1) end

function Engine.AudioSource:Play() end

function Engine.AudioSource:Stop() end

---@class Engine.BaseInputModule : Engine.Behaviour
Engine.BaseInputModule = {}

---@param a1 integer
---@return boolean
function Engine.BaseInputModule:IsPointerOverGameObject(a1) end

---@class Engine.BaseRaycaster : Engine.Behaviour
---@field eventCamera Engine.Camera? instance, read-only
Engine.BaseRaycaster = {}

---@class Engine.Behaviour : Engine.Component
---@field enabled boolean instance, read-write
---@field isActiveAndEnabled boolean instance, read-only
Engine.Behaviour = {}

---@class Engine.Bone
---@field name string instance, read-only
---@field x number instance, read-write
---@field y number instance, read-write
---@field rotation number instance, read-write
---@field scaleX number instance, read-write
---@field scaleY number instance, read-write
---@field worldX number instance, read-only
---@field worldY number instance, read-only
---@field worldRotation number instance, read-only
---@field worldScaleX number instance, read-only
---@field worldScaleY number instance, read-only
Engine.Bone = {}

---@class Engine.BoxCollider : Engine.Collider
---@field size Engine.Vector3 instance, read-write
Engine.BoxCollider = {}

---@param a1 Engine.SceneObject
---@return Engine.BoxCollider?
function Engine.BoxCollider.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.BoxCollider?
function Engine.BoxCollider.Add(a1) end

---@class Engine.BoxCollider2D : Engine.Collider2D
---@field size Engine.Vector2 instance, read-write
Engine.BoxCollider2D = {}

---@param a1 Engine.SceneObject
---@return Engine.BoxCollider2D?
function Engine.BoxCollider2D.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.BoxCollider2D?
function Engine.BoxCollider2D.Add(a1) end

---@class Engine.Button : Engine.Behaviour
---@field interactable boolean instance, read-write
Engine.Button = {}

---@param a1 Engine.SceneObject
---@return Engine.Button?
function Engine.Button.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.Button?
function Engine.Button.Add(a1) end

---@return boolean
function Engine.Button:Click() end

---@param a1 function?
---@return integer
function Engine.Button:AddClickListener(a1) end

---@param a1 integer
function Engine.Button:RemoveClickListener(a1) end

function Engine.Button:RemoveAllListeners() end

---@class Engine.Camera : Engine.Behaviour
---@field main Engine.Camera? static, read-only
---@field orthographic boolean instance, read-write
---@field orthographicSize number instance, read-write
---@field fieldOfView number instance, read-write
---@field nearClipPlane number instance, read-write
---@field farClipPlane number instance, read-write
---@field depth number instance, read-write
---@field pixelWidth integer instance, read-only
---@field pixelHeight integer instance, read-only
---@field aspect number instance, read-only
---@field backgroundColor Engine.Color instance, read-write
Engine.Camera = {}

---@param a1 Engine.SceneObject
---@return Engine.Camera?
function Engine.Camera.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.Camera?
function Engine.Camera.Add(a1) end

---@param a1 Engine.Vector3
---@return Engine.Vector3
function Engine.Camera:WorldToScreenPoint(a1) end

---@param a1 Engine.Vector3
---@return Engine.Vector3
function Engine.Camera:ScreenToWorldPoint(a1) end

---@param a1 Engine.Vector3
---@return Engine.Vector3
function Engine.Camera:WorldToViewportPoint(a1) end

---@param a1 Engine.Vector3
---@return Engine.Vector3
function Engine.Camera:ViewportToWorldPoint(a1) end

---@param a1 Engine.Vector3
---@return Engine.Vector3
function Engine.Camera:ScreenToViewportPoint(a1) end

---@param a1 Engine.Vector3
---@return Engine.Vector3
function Engine.Camera:ViewportToScreenPoint(a1) end

---@param a1 Engine.Vector3
---@return Engine.Ray
function Engine.Camera:ScreenPointToRay(a1) end

---@param a1 Engine.Vector3
---@return Engine.Ray
function Engine.Camera:ViewportPointToRay(a1) end

---@class Engine.Canvas : Engine.Behaviour
---@field sortingOrder integer instance, read-write
---@field scaleFactor number instance, read-only
---@field renderMode integer instance, read-write
---@field worldCamera Engine.Camera? instance, read-write
---@field planeDistance number instance, read-write
---@field eventCamera Engine.Camera? instance, read-only
Engine.Canvas = {}

---@param a1 Engine.SceneObject
---@return Engine.Canvas?
function Engine.Canvas.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.Canvas?
function Engine.Canvas.Add(a1) end

---@return number
---@return number
function Engine.Canvas:GetSize() end

---@enum Engine.Canvas.RenderMode
Engine.Canvas.RenderMode = {
  ScreenSpaceOverlay = 0,
  ScreenSpaceCamera = 1,
  WorldSpace = 2,
}

---@class Engine.CanvasGroup : Engine.Behaviour
---@field alpha number instance, read-write
---@field interactable boolean instance, read-write
---@field blocksRaycasts boolean instance, read-write
---@field ignoreParentGroups boolean instance, read-write
Engine.CanvasGroup = {}

---@param a1 Engine.SceneObject
---@return Engine.CanvasGroup?
function Engine.CanvasGroup.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.CanvasGroup?
function Engine.CanvasGroup.Add(a1) end

---@class Engine.CanvasScaler : Engine.Behaviour
---@field uiScaleMode integer instance, read-write
---@field matchWidthOrHeight number instance, read-write
---@field constantScaleFactor number instance, read-write
---@field referencePixelsPerUnit number instance, read-write
Engine.CanvasScaler = {}

---@param a1 Engine.SceneObject
---@return Engine.CanvasScaler?
function Engine.CanvasScaler.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.CanvasScaler?
function Engine.CanvasScaler.Add(a1) end

---@return number
---@return number
function Engine.CanvasScaler:GetReferenceResolution() end

---@param a1 number
---@param a2 number
function Engine.CanvasScaler:SetReferenceResolution(a1, a2) end

---@enum Engine.CanvasScaler.ScaleMode
Engine.CanvasScaler.ScaleMode = {
  ConstantPixelSize = 0,
  ScaleWithScreenSize = 1,
}

---@class Engine.CircleCollider2D : Engine.Collider2D
---@field radius number instance, read-write
Engine.CircleCollider2D = {}

---@param a1 Engine.SceneObject
---@return Engine.CircleCollider2D?
function Engine.CircleCollider2D.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.CircleCollider2D?
function Engine.CircleCollider2D.Add(a1) end

---@class Engine.Collider : Engine.Behaviour
---@field layer integer instance, read-write
---@field center Engine.Vector3 instance, read-write
Engine.Collider = {}

---@class Engine.Collider2D : Engine.Behaviour
---@field layer integer instance, read-write
---@field offset Engine.Vector2 instance, read-write
Engine.Collider2D = {}

---@param a1 Engine.Vector2
---@return boolean
function Engine.Collider2D:OverlapPoint(a1) end

---@param a1 Engine.SceneObject
---@return Engine.Collider2D?
function Engine.Collider2D.Get(a1) end

---@class Engine.Color
---@overload fun(a1: number, a2: number, a3: number, a4: number): Engine.Color
---@field r number instance, read-write
---@field g number instance, read-write
---@field b number instance, read-write
---@field a number instance, read-write
Engine.Color = {}

---@param a1 number
---@param a2 number
---@param a3 number
---@param a4 number
---@return Engine.Color
function Engine.Color.New(a1, a2, a3, a4) end

---@class Engine.Component : Engine.Object
---@field sceneObject Engine.SceneObject instance, read-only
---@field transform Engine.Transform instance, read-only
Engine.Component = {}

---@class Engine.ContentSizeFitter : Engine.Behaviour
---@field horizontalFit integer instance, read-write
---@field verticalFit integer instance, read-write
Engine.ContentSizeFitter = {}

---@param a1 Engine.SceneObject
---@return Engine.ContentSizeFitter?
function Engine.ContentSizeFitter.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.ContentSizeFitter?
function Engine.ContentSizeFitter.Add(a1) end

---@enum Engine.ContentSizeFitter.FitMode
Engine.ContentSizeFitter.FitMode = {
  Unconstrained = 0,
  MinSize = 1,
  PreferredSize = 2,
}

---@enum Engine.CursorLockMode
Engine.CursorLockMode = {
  None = 0,
  Locked = 1,
  Confined = 2,
}

---@class Engine.Dropdown : Engine.Behaviour
---@field interactable boolean instance, read-write
---@field value integer instance, read-write
---@field options string[] instance, read-only
---@field captionString string instance, read-only
---@field captionText Engine.Text? instance, read-write
Engine.Dropdown = {}

---@param a1 Engine.SceneObject
---@return Engine.Dropdown?
function Engine.Dropdown.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.Dropdown?
function Engine.Dropdown.Add(a1) end

---@param a1 string[]
function Engine.Dropdown:AddOptions(a1) end

function Engine.Dropdown:ClearOptions() end

---@param a1 integer
function Engine.Dropdown:SetValueWithoutNotify(a1) end

function Engine.Dropdown:RefreshShownValue() end

---@param a1 function?
---@return integer
function Engine.Dropdown:AddValueChangedListener(a1) end

---@enum Engine.Ease
Engine.Ease = {
  Unset = 0,
  Linear = 1,
  InSine = 2,
  OutSine = 3,
  InOutSine = 4,
  InQuad = 5,
  OutQuad = 6,
  InOutQuad = 7,
  InCubic = 8,
  OutCubic = 9,
  InOutCubic = 10,
  InQuart = 11,
  OutQuart = 12,
  InOutQuart = 13,
  InQuint = 14,
  OutQuint = 15,
  InOutQuint = 16,
  InExpo = 17,
  OutExpo = 18,
  InOutExpo = 19,
  InCirc = 20,
  OutCirc = 21,
  InOutCirc = 22,
  InElastic = 23,
  OutElastic = 24,
  InOutElastic = 25,
  InBack = 26,
  OutBack = 27,
  InOutBack = 28,
  InBounce = 29,
  OutBounce = 30,
  InOutBounce = 31,
}

--- RaycastAll(screenPoint) answers what lies under a screen point, topmost first.
---@class Engine.EventSystem : Engine.Behaviour
---@field current Engine.EventSystem? static, read-only
---@field pixelDragThreshold integer instance, read-write
---@field currentSelectedGameObject Engine.SceneObject? instance, read-only
---@field currentInputModule Engine.BaseInputModule? instance, read-only
---@field isFocused boolean instance, read-only
Engine.EventSystem = {}

---@param a1 Engine.SceneObject
---@return Engine.EventSystem?
function Engine.EventSystem.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.EventSystem?
function Engine.EventSystem.Add(a1) end

---@param a1 Engine.SceneObject?
function Engine.EventSystem:SetSelectedGameObject(a1) end

---@param a1 Engine.Vector2
---@return Engine.RaycastResult[]
function Engine.EventSystem:RaycastAll(a1) end

---@class Engine.ExecuteEvents
Engine.ExecuteEvents = {}

---@param a1 Engine.SceneObject?
---@param a2 Engine.PointerEventData
---@param a3 integer
---@return boolean
function Engine.ExecuteEvents.Execute(a1, a2, a3) end

---@param a1 Engine.SceneObject?
---@param a2 Engine.PointerEventData
---@param a3 integer
---@return Engine.SceneObject?
function Engine.ExecuteEvents.ExecuteHierarchy(a1, a2, a3) end

---@param a1 Engine.SceneObject?
---@param a2 integer
---@return Engine.SceneObject?
function Engine.ExecuteEvents.GetEventHandler(a1, a2) end

---@param a1 Engine.SceneObject
---@param a2 integer
---@return boolean
function Engine.ExecuteEvents.CanHandleEvent(a1, a2) end

---@enum Engine.ExecuteEvents.Kind
Engine.ExecuteEvents.Kind = {
  PointerEnter = 0,
  PointerExit = 1,
  PointerDown = 2,
  PointerUp = 3,
  PointerClick = 4,
  BeginDrag = 5,
  Drag = 6,
  EndDrag = 7,
  Drop = 8,
  Scroll = 9,
}

---@enum Engine.FontStyles
Engine.FontStyles = {
  Normal = 0,
  Bold = 1,
  Italic = 2,
  Underline = 4,
}

---@class Engine.Graphic : Engine.Behaviour
---@field raycastTarget boolean instance, read-write
---@field culled boolean instance, read-only
---@field inheritedAlpha number instance, read-only
Engine.Graphic = {}

---@return number
---@return number
---@return number
---@return number
function Engine.Graphic:GetColor() end

---@param a1 number
---@param a2 number
---@param a3 number
---@param a4 number
function Engine.Graphic:SetColor(a1, a2, a3, a4) end

---@class Engine.GraphicRaycaster : Engine.BaseRaycaster
---@field ignoreReversedGraphics boolean instance, read-write
Engine.GraphicRaycaster = {}

---@param a1 Engine.SceneObject
---@return Engine.GraphicRaycaster?
function Engine.GraphicRaycaster.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.GraphicRaycaster?
function Engine.GraphicRaycaster.Add(a1) end

---@class Engine.HorizontalLayoutGroup : Engine.HorizontalOrVerticalLayoutGroup
Engine.HorizontalLayoutGroup = {}

---@param a1 Engine.SceneObject
---@return Engine.HorizontalLayoutGroup?
function Engine.HorizontalLayoutGroup.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.HorizontalLayoutGroup?
function Engine.HorizontalLayoutGroup.Add(a1) end

---@class Engine.HorizontalOrVerticalLayoutGroup : Engine.Behaviour
---@field spacing number instance, read-write
---@field childAlignment integer instance, read-write
Engine.HorizontalOrVerticalLayoutGroup = {}

---@param a1 number
---@param a2 number
---@param a3 number
---@param a4 number
function Engine.HorizontalOrVerticalLayoutGroup:SetPadding(a1, a2, a3, a4) end

---@param a1 boolean
---@param a2 boolean
function Engine.HorizontalOrVerticalLayoutGroup:SetChildControlSize(a1, a2) end

---@param a1 boolean
---@param a2 boolean
function Engine.HorizontalOrVerticalLayoutGroup:SetChildForceExpand(a1, a2) end

Engine.IO = {}

---@class Engine.IO.Directory
Engine.IO.Directory = {}

---@param a1 string
---@return boolean
function Engine.IO.Directory.Exists(a1) end

---@param a1 string
---@return boolean
function Engine.IO.Directory.CreateDirectory(a1) end

---@param a1 string
---@return boolean
function Engine.IO.Directory.Delete(a1) end

---@param a1 string
---@return string[]
function Engine.IO.Directory.GetFiles(a1) end

---@param a1 string
---@return string[]
function Engine.IO.Directory.GetDirectories(a1) end

---@class Engine.IO.File
Engine.IO.File = {}

---@param a1 string
---@return boolean
function Engine.IO.File.Exists(a1) end

---@param a1 string
---@return string?
function Engine.IO.File.ReadAllText(a1) end

---@param a1 string
---@param a2 string
---@return boolean
function Engine.IO.File.WriteAllText(a1, a2) end

---@param a1 string
---@return boolean
function Engine.IO.File.Delete(a1) end

---@class Engine.IO.Path
Engine.IO.Path = {}

---@param a1 string
---@param a2 string
---@return string
function Engine.IO.Path.Combine(a1, a2) end

---@param a1 string
---@return string
function Engine.IO.Path.GetFileName(a1) end

---@param a1 string
---@return string
function Engine.IO.Path.GetFileNameWithoutExtension(a1) end

---@param a1 string
---@return string
function Engine.IO.Path.GetExtension(a1) end

---@param a1 string
---@return string
function Engine.IO.Path.GetDirectoryName(a1) end

---@param a1 string
---@param a2 string
---@return string
function Engine.IO.Path.ChangeExtension(a1, a2) end

---@class Engine.Image : Engine.Graphic
---@field type integer instance, read-write
---@field preserveAspect boolean instance, read-write
---@field fillMethod integer instance, read-write
---@field fillOrigin integer instance, read-write
---@field fillClockwise boolean instance, read-write
---@field fillAmount number instance, read-write
---@field sprite Engine.Sprite instance, read-write
Engine.Image = {}

---@param a1 Engine.SceneObject
---@return Engine.Image?
function Engine.Image.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.Image?
function Engine.Image.Add(a1) end

function Engine.Image:ClearSprite() end

function Engine.Image:SetNativeSize() end

---@enum Engine.Image.FillMethod
Engine.Image.FillMethod = {
  Horizontal = 0,
  Vertical = 1,
  Radial90 = 2,
  Radial180 = 3,
  Radial360 = 4,
}

---@enum Engine.Image.Type
Engine.Image.Type = {
  Simple = 0,
  Sliced = 1,
  Tiled = 2,
  Filled = 3,
}

---@class Engine.Input
---@field mousePosition Engine.Vector2 static, read-only
---@field mouseScrollDelta Engine.Vector2 static, read-only
---@field mousePresent boolean static, read-only
---@field touchSupported boolean static, read-only
---@field touchCount integer static, read-only
---@field lockState integer static, read-write
Engine.Input = {}

---@param a1 integer
---@return boolean
function Engine.Input.GetMouseButton(a1) end

---@param a1 integer
---@return boolean
function Engine.Input.GetMouseButtonDown(a1) end

---@param a1 integer
---@return boolean
function Engine.Input.GetMouseButtonUp(a1) end

---@param a1 integer
---@return Engine.Touch
function Engine.Input.GetTouch(a1) end

---@class Engine.InputField : Engine.Behaviour
---@field interactable boolean instance, read-write
---@field text string instance, read-write
---@field characterLimit integer instance, read-write
---@field caretPosition integer instance, read-write
---@field textComponent Engine.Text? instance, read-write
---@field isFocused boolean instance, read-only
Engine.InputField = {}

---@param a1 Engine.SceneObject
---@return Engine.InputField?
function Engine.InputField.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.InputField?
function Engine.InputField.Add(a1) end

---@param a1 string
---@return integer
function Engine.InputField:InsertText(a1) end

---@return boolean
function Engine.InputField:Backspace() end

function Engine.InputField:ActivateInputField() end

function Engine.InputField:DeactivateInputField() end

function Engine.InputField:Submit() end

---@param a1 function?
---@return integer
function Engine.InputField:AddValueChangedListener(a1) end

---@param a1 function?
---@return integer
function Engine.InputField:AddSubmitListener(a1) end

---@param a1 function?
---@return integer
function Engine.InputField:AddEndEditListener(a1) end

---@class Engine.LayerMask
Engine.LayerMask = {}

---@param a1 string
---@return integer
function Engine.LayerMask.NameToLayer(a1) end

---@param a1 integer
---@return string
function Engine.LayerMask.LayerToName(a1) end

---@param a1 string
---@return integer
---@overload fun(a1: string[]): integer
function Engine.LayerMask.GetMask(a1) end

---@class Engine.LayoutElement : Engine.Behaviour
---@field ignoreLayout boolean instance, read-write
---@field minWidth number instance, read-write
---@field minHeight number instance, read-write
---@field preferredWidth number instance, read-write
---@field preferredHeight number instance, read-write
---@field flexibleWidth number instance, read-write
---@field flexibleHeight number instance, read-write
---@field layoutPriority integer instance, read-write
Engine.LayoutElement = {}

---@param a1 Engine.SceneObject
---@return Engine.LayoutElement?
function Engine.LayoutElement.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.LayoutElement?
function Engine.LayoutElement.Add(a1) end

---@class Engine.LayoutRebuilder
Engine.LayoutRebuilder = {}

---@param a1 Engine.RectTransform
function Engine.LayoutRebuilder.ForceRebuildLayoutImmediate(a1) end

---@param a1 Engine.RectTransform
function Engine.LayoutRebuilder.MarkLayoutForRebuild(a1) end

---@class Engine.LayoutUtility
Engine.LayoutUtility = {}

---@param a1 Engine.RectTransform
---@return number
function Engine.LayoutUtility.GetMinWidth(a1) end

---@param a1 Engine.RectTransform
---@return number
function Engine.LayoutUtility.GetMinHeight(a1) end

---@param a1 Engine.RectTransform
---@return number
function Engine.LayoutUtility.GetPreferredWidth(a1) end

---@param a1 Engine.RectTransform
---@return number
function Engine.LayoutUtility.GetPreferredHeight(a1) end

---@param a1 Engine.RectTransform
---@return number
function Engine.LayoutUtility.GetFlexibleWidth(a1) end

---@param a1 Engine.RectTransform
---@return number
function Engine.LayoutUtility.GetFlexibleHeight(a1) end

---@enum Engine.LoadSceneMode
Engine.LoadSceneMode = {
  Single = 0,
  Additive = 1,
}

---@class Engine.Log
Engine.Log = {}

---@param a1 string
function Engine.Log.Info(a1) end

---@param a1 string
function Engine.Log.Warning(a1) end

---@param a1 string
function Engine.Log.Error(a1) end

---@enum Engine.LoopType
Engine.LoopType = {
  Restart = 0,
  Yoyo = 1,
  Incremental = 2,
}

---@class Engine.Mask : Engine.Behaviour
---@field showMaskGraphic boolean instance, read-write
Engine.Mask = {}

---@param a1 Engine.SceneObject
---@return Engine.Mask?
function Engine.Mask.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.Mask?
function Engine.Mask.Add(a1) end

---@class Engine.Material
---@field shader string instance, read-write
---@field mainTexture Engine.Texture2D? instance, read-write
Engine.Material = {}

---@param a1 string
---@return Engine.Material
function Engine.Material.Create(a1) end

---@param a1 string
---@return number
function Engine.Material:GetFloat(a1) end

---@param a1 string
---@param a2 number
function Engine.Material:SetFloat(a1, a2) end

---@return number
---@return number
---@return number
---@return number
function Engine.Material:GetColor() end

---@param a1 number
---@param a2 number
---@param a3 number
---@param a4 number
function Engine.Material:SetColor(a1, a2, a3, a4) end

---@param a1 string
function Engine.Material:EnableKeyword(a1) end

---@param a1 string
function Engine.Material:DisableKeyword(a1) end

---@param a1 string
---@return boolean
function Engine.Material:IsKeywordEnabled(a1) end

---@class Engine.Mathf
---@field PI number static, read-only
---@field Deg2Rad number static, read-only
---@field Rad2Deg number static, read-only
---@field Infinity number static, read-only
Engine.Mathf = {}

---@param a1 number
---@param a2 number
---@param a3 number
---@return number
function Engine.Mathf.Clamp(a1, a2, a3) end

---@param a1 number
---@return number
function Engine.Mathf.Clamp01(a1) end

---@param a1 number
---@param a2 number
---@param a3 number
---@return number
function Engine.Mathf.Lerp(a1, a2, a3) end

---@param a1 number
---@param a2 number
---@param a3 number
---@return number
function Engine.Mathf.LerpUnclamped(a1, a2, a3) end

---@param a1 number
---@param a2 number
---@param a3 number
---@return number
function Engine.Mathf.InverseLerp(a1, a2, a3) end

---@param a1 number
---@param a2 number
---@param a3 number
---@return number
function Engine.Mathf.MoveTowards(a1, a2, a3) end

---@param a1 number
---@param a2 number
---@return boolean
function Engine.Mathf.Approximately(a1, a2) end

---@param a1 number
---@return number
function Engine.Mathf.Sign(a1) end

---@param a1 number
---@param a2 number
---@return number
function Engine.Mathf.Repeat(a1, a2) end

---@param a1 number
---@param a2 number
---@return number
function Engine.Mathf.PingPong(a1, a2) end

---@param a1 number
---@param a2 number
---@return number
function Engine.Mathf.DeltaAngle(a1, a2) end

---@param a1 number
---@return number
function Engine.Mathf.Abs(a1) end

---@param a1 number
---@return number
function Engine.Mathf.Floor(a1) end

---@param a1 number
---@return number
function Engine.Mathf.Ceil(a1) end

---@param a1 number
---@return number
function Engine.Mathf.Round(a1) end

---@param a1 number
---@return number
function Engine.Mathf.Sqrt(a1) end

---@param a1 number
---@param a2 number
---@return number
function Engine.Mathf.Pow(a1, a2) end

---@param a1 number
---@return number
function Engine.Mathf.Sin(a1) end

---@param a1 number
---@return number
function Engine.Mathf.Cos(a1) end

---@param a1 number
---@param a2 number
---@return number
function Engine.Mathf.Atan2(a1, a2) end

---@param a1 number
---@param a2 number
---@return number
function Engine.Mathf.Min(a1, a2) end

---@param a1 number
---@param a2 number
---@return number
function Engine.Mathf.Max(a1, a2) end

---@class Engine.MeshRenderer : Engine.Renderer
Engine.MeshRenderer = {}

---@param a1 Engine.SceneObject
---@return Engine.MeshRenderer?
function Engine.MeshRenderer.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.MeshRenderer?
function Engine.MeshRenderer.Add(a1) end

---@class Engine.Object
---@field name string instance, read-write
---@field typeName string instance, read-only
Engine.Object = {}

---@param a1 Engine.Object?
function Engine.Object.Destroy(a1) end

---@param a1 string
---@return table?
function Engine.Object:GetLuaTable(a1) end

function Engine.Object:RemoveSelf() end

function Engine.Object:RemoveChildren() end

---@param a1 number
---@param a2 number
---@param a3 number
function Engine.Object:SetPos(a1, a2, a3) end

---@return number
---@return number
---@return number
function Engine.Object:GetPos() end

---@class Engine.ParticleSystem : Engine.Behaviour
---@field shape Engine.ParticleSystem.ShapeModule instance, read-only
---@field duration number instance, read-write
---@field loop boolean instance, read-write
---@field rateOverTime number instance, read-write
---@field isPlaying boolean instance, read-only
---@field isEmitting boolean instance, read-only
---@field isStopped boolean instance, read-only
---@field particleCount integer instance, read-only
---@field time number instance, read-only
Engine.ParticleSystem = {}

---@param a1 Engine.SceneObject
---@return Engine.ParticleSystem?
function Engine.ParticleSystem.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.ParticleSystem?
function Engine.ParticleSystem.Add(a1) end

---@param a1 boolean?
function Engine.ParticleSystem:Play(a1) end

---@param a1 boolean?
function Engine.ParticleSystem:Stop(a1) end

---@param a1 boolean?
function Engine.ParticleSystem:Clear(a1) end

---@param a1 integer
function Engine.ParticleSystem:Emit(a1) end

---@class Engine.ParticleSystem.ShapeModule
---@field enabled boolean instance, read-write
---@field shapeType integer instance, read-write
---@field radius number instance, read-write
---@field angle number instance, read-write
Engine.ParticleSystem.ShapeModule = {}

---@enum Engine.ParticleSystemShapeType
Engine.ParticleSystemShapeType = {
  Sphere = 0,
  Hemisphere = 1,
  Cone = 4,
  Box = 5,
  Circle = 10,
}

--- Raycast(ray[, maxDistance, layerMask]) answers whether something was hit and the hit.
---@class Engine.Physics
Engine.Physics = {}

---@param a1 Engine.Ray
---@return boolean
---@return Engine.RaycastHit
---@overload fun(a1: Engine.Ray, a2: number, a3: integer): boolean, Engine.RaycastHit
function Engine.Physics.Raycast(a1) end

--- A zero direction is a point query; a collider holding the origin is hit at fraction 0.
---@class Engine.Physics2D
Engine.Physics2D = {}

---@param a1 Engine.Vector2
---@param a2 Engine.Vector2
---@return Engine.RaycastHit2D
---@overload fun(a1: Engine.Vector2, a2: Engine.Vector2, a3: number): Engine.RaycastHit2D
---@overload fun(a1: Engine.Vector2, a2: Engine.Vector2, a3: number, a4: integer): Engine.RaycastHit2D
function Engine.Physics2D.Raycast(a1, a2) end

---@param a1 Engine.Vector2
---@return Engine.Collider2D?
---@overload fun(a1: Engine.Vector2, a2: integer): Engine.Collider2D?
function Engine.Physics2D.OverlapPoint(a1) end

---@param a1 Engine.Ray
---@return Engine.RaycastHit2D
---@overload fun(a1: Engine.Ray, a2: number, a3: integer): Engine.RaycastHit2D
function Engine.Physics2D.GetRayIntersection(a1) end

---@class Engine.Physics2DRaycaster : Engine.BaseRaycaster
---@field eventMask integer instance, read-write
Engine.Physics2DRaycaster = {}

---@param a1 Engine.SceneObject
---@return Engine.Physics2DRaycaster?
function Engine.Physics2DRaycaster.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.Physics2DRaycaster?
function Engine.Physics2DRaycaster.Add(a1) end

---@class Engine.PlayerPrefs
Engine.PlayerPrefs = {}

---@param a1 string
---@return boolean
function Engine.PlayerPrefs.HasKey(a1) end

---@param a1 string
function Engine.PlayerPrefs.DeleteKey(a1) end

function Engine.PlayerPrefs.DeleteAll() end

---@param a1 string
---@return integer
---@overload fun(a1: string, a2: integer): integer
function Engine.PlayerPrefs.GetInt(a1) end

---@param a1 string
---@return number
---@overload fun(a1: string, a2: number): number
function Engine.PlayerPrefs.GetFloat(a1) end

---@param a1 string
---@return string
---@overload fun(a1: string, a2: string): string
function Engine.PlayerPrefs.GetString(a1) end

---@param a1 string
---@param a2 integer
function Engine.PlayerPrefs.SetInt(a1, a2) end

---@param a1 string
---@param a2 number
function Engine.PlayerPrefs.SetFloat(a1, a2) end

---@param a1 string
---@param a2 string
function Engine.PlayerPrefs.SetString(a1, a2) end

---@return boolean
function Engine.PlayerPrefs.Save() end

---@class Engine.PointerEventData
---@overload fun(): Engine.PointerEventData
---@field pointerId integer instance, read-write
---@field x number instance, read-only
---@field y number instance, read-only
---@field deltaX number instance, read-only
---@field deltaY number instance, read-only
---@field position userdata instance, read-only
---@field pressPosition userdata instance, read-only
---@field scrollDelta userdata instance, read-only
---@field clickCount integer instance, read-write
---@field clickTime number instance, read-write
---@field dragging boolean instance, read-write
---@field eligibleForClick boolean instance, read-write
---@field used boolean instance, read-write
---@field button integer instance, read-only
---@field pointerPress Engine.SceneObject? instance, read-only
---@field pointerEnter Engine.SceneObject? instance, read-only
---@field pointerDrag Engine.SceneObject? instance, read-only
---@field pointerCurrentRaycastObject Engine.SceneObject? instance, read-only
---@field pointerCurrentRaycast Engine.RaycastResult instance, read-only
---@field pointerPressRaycast Engine.RaycastResult instance, read-only
---@field positionVector Engine.Vector2 instance, read-only
---@field enterEventCamera Engine.Camera? instance, read-only
---@field pressEventCamera Engine.Camera? instance, read-only
Engine.PointerEventData = {}

---@return Engine.PointerEventData
function Engine.PointerEventData.New() end

--- Ray.New(origin, direction) makes the direction unit length.
---@class Engine.Ray
---@field origin Engine.Vector3 instance, read-only
---@field direction Engine.Vector3 instance, read-only
Engine.Ray = {}

---@param a1 Engine.Vector3
---@param a2 Engine.Vector3
---@return Engine.Ray
function Engine.Ray.New(a1, a2) end

---@param a1 number
---@return Engine.Vector3
function Engine.Ray:GetPoint(a1) end

---@class Engine.RaycastHit
---@field collider Engine.Collider? instance, read-only
---@field point Engine.Vector3 instance, read-only
---@field normal Engine.Vector3 instance, read-only
---@field distance number instance, read-only
Engine.RaycastHit = {}

---@class Engine.RaycastHit2D
---@field collider Engine.Collider2D? instance, read-only
---@field point Engine.Vector2 instance, read-only
---@field normal Engine.Vector2 instance, read-only
---@field centroid Engine.Vector2 instance, read-only
---@field distance number instance, read-only
---@field fraction number instance, read-only
Engine.RaycastHit2D = {}

---@class Engine.RaycastResult
---@field gameObject Engine.SceneObject? instance, read-only
---@field module Engine.BaseRaycaster? instance, read-only
---@field distance number instance, read-only
---@field depth integer instance, read-only
---@field sortingOrder integer instance, read-only
---@field worldPosition Engine.Vector3 instance, read-only
---@field worldNormal Engine.Vector3 instance, read-only
---@field screenPosition Engine.Vector2 instance, read-only
---@field isValid boolean instance, read-only
Engine.RaycastResult = {}

---@class Engine.Rect
---@field x number instance, read-only
---@field y number instance, read-only
---@field width number instance, read-only
---@field height number instance, read-only
Engine.Rect = {}

---@class Engine.RectMask2D : Engine.Behaviour
Engine.RectMask2D = {}

---@param a1 Engine.SceneObject
---@return Engine.RectMask2D?
function Engine.RectMask2D.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.RectMask2D?
function Engine.RectMask2D.Add(a1) end

---@class Engine.RectTransform : Engine.Component
Engine.RectTransform = {}

---@param a1 number
---@param a2 number
---@param a3 number
---@return Engine.Tween
function Engine.RectTransform:DOAnchorPos(a1, a2, a3) end

---@param a1 number
function Engine.RectTransform:SetAnchoredPosX(a1) end

---@param a1 number
function Engine.RectTransform:SetAnchoredPosY(a1) end

---@param a1 Engine.SceneObject
---@return Engine.RectTransform?
function Engine.RectTransform.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.RectTransform?
function Engine.RectTransform.Add(a1) end

---@return number
---@return number
function Engine.RectTransform:GetAnchorMin() end

---@param a1 number
---@param a2 number
function Engine.RectTransform:SetAnchorMin(a1, a2) end

---@return number
---@return number
function Engine.RectTransform:GetAnchorMax() end

---@param a1 number
---@param a2 number
function Engine.RectTransform:SetAnchorMax(a1, a2) end

---@return number
---@return number
function Engine.RectTransform:GetPivot() end

---@param a1 number
---@param a2 number
function Engine.RectTransform:SetPivot(a1, a2) end

---@return number
---@return number
function Engine.RectTransform:GetAnchoredPosition() end

---@param a1 number
---@param a2 number
function Engine.RectTransform:SetAnchoredPosition(a1, a2) end

---@return number
---@return number
function Engine.RectTransform:GetSizeDelta() end

---@param a1 number
---@param a2 number
function Engine.RectTransform:SetSizeDelta(a1, a2) end

---@return number
---@return number
---@return number
---@return number
function Engine.RectTransform:GetRect() end

---@return number
---@return number
---@return number
---@return number
function Engine.RectTransform:GetWorldRect() end

---@param a1 integer
---@param a2 number
function Engine.RectTransform:SetSizeWithCurrentAnchors(a1, a2) end

function Engine.RectTransform:StretchToParent() end

---@class Engine.RecyclingView : Engine.Behaviour
---@field layout integer instance, read-write
---@field gridScrollsHorizontally boolean instance, read-write
---@field perLine integer instance, read-write
---@field margin number instance, read-write
---@field inertia boolean instance, read-write
---@field decelerationRate number instance, read-write
---@field elastic boolean instance, read-write
---@field elasticity number instance, read-write
---@field scrollSensitivity number instance, read-write
---@field itemCount integer instance, read-only
---@field scrollPosition number instance, read-write
---@field maxScroll number instance, read-only
---@field contentLength number instance, read-only
---@field viewportLength number instance, read-only
---@field velocity number instance, read-only
---@field dragging boolean instance, read-only
---@field firstShown integer instance, read-only
---@field lastShown integer instance, read-only
---@field shownCount integer instance, read-only
---@field createdCount integer instance, read-only
---@field content Engine.RectTransform? instance, read-only
Engine.RecyclingView = {}

---@param a1 Engine.SceneObject
---@return Engine.RecyclingView?
function Engine.RecyclingView.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.RecyclingView?
function Engine.RecyclingView.Add(a1) end

---@param a1 number
---@param a2 number
function Engine.RecyclingView:SetItemSize(a1, a2) end

---@return number
---@return number
function Engine.RecyclingView:GetItemSize() end

---@param a1 number
---@param a2 number
function Engine.RecyclingView:SetSpacing(a1, a2) end

---@param a1 number
---@param a2 number
---@param a3 number
---@param a4 number
function Engine.RecyclingView:SetPadding(a1, a2, a3, a4) end

---@param a1 function?
function Engine.RecyclingView:SetMeasure(a1) end

---@param a1 function?
function Engine.RecyclingView:SetCreate(a1) end

---@param a1 function?
function Engine.RecyclingView:SetBind(a1) end

---@param a1 integer
function Engine.RecyclingView:SetItemCount(a1) end

---@param a1 integer
function Engine.RecyclingView:RefreshItem(a1) end

function Engine.RecyclingView:RefreshAll() end

---@param a1 integer
---@param a2 number?
function Engine.RecyclingView:JumpTo(a1, a2) end

---@param a1 number
function Engine.RecyclingView:ScrollBy(a1) end

---@param a1 integer
---@return Engine.RecyclingViewItem?
function Engine.RecyclingView:GetItem(a1) end

---@enum Engine.RecyclingView.Layout
Engine.RecyclingView.Layout = {
  Vertical = 0,
  Horizontal = 1,
  Grid = 2,
}

---@class Engine.RecyclingViewItem : Engine.Component
---@field index integer instance, read-only
---@field view Engine.RecyclingView? instance, read-only
Engine.RecyclingViewItem = {}

---@param a1 Engine.SceneObject
---@return Engine.RecyclingViewItem?
function Engine.RecyclingViewItem.Get(a1) end

--- GetBounds returns the world box's centre and extents; materialShader names the shared material's kernel.
---@class Engine.Renderer : Engine.Behaviour
---@field sharedMaterial Engine.Material? instance, read-write
---@field sortingLayerName string instance, read-write
---@field sortingOrder integer instance, read-write
---@field materialShader string? instance, read-only
Engine.Renderer = {}

---@param a1 Engine.SceneObject
---@return Engine.Renderer?
function Engine.Renderer.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.Renderer?
function Engine.Renderer.Add(a1) end

---@return Engine.Vector3
---@return Engine.Vector3
function Engine.Renderer:GetBounds() end

---@class Engine.RichTextFont
---@field familyName string instance, read-only
---@field pointSize number instance, read-only
---@field file string instance, read-only
Engine.RichTextFont = {}

---@param a1 string
---@return Engine.RichTextFont?
function Engine.RichTextFont.FromDescriptor(a1) end

---@return string[]
function Engine.RichTextFont:GetFallbacks() end

---@class Engine.RichTextLabel : Engine.Graphic
---@field text string instance, read-write
---@field fontStyle integer instance, read-write
---@field fontSize number instance, read-write
---@field characterSpacing number instance, read-write
---@field fontName string? instance, read-only
---@field materialShader string? instance, read-only
---@field alignment integer instance, read-write
---@field overflowMode integer instance, read-write
---@field enableWordWrapping boolean instance, read-write
---@field enableAutoSizing boolean instance, read-write
---@field fontSizeMin number instance, read-write
---@field fontSizeMax number instance, read-write
---@field enableVertexGradient boolean instance, read-write
---@field preferredWidth number instance, read-only
---@field preferredHeight number instance, read-only
---@field lineCount integer instance, read-only
---@field characterCount integer instance, read-only
---@field shownFontSize number instance, read-only
---@field truncated boolean instance, read-only
Engine.RichTextLabel = {}

---@param a1 Engine.SceneObject
---@return Engine.RichTextLabel?
function Engine.RichTextLabel.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.RichTextLabel?
function Engine.RichTextLabel.Add(a1) end

---@param a1 Engine.RichTextFont
function Engine.RichTextLabel:SetFont(a1) end

function Engine.RichTextLabel:ClearFont() end

---@return Engine.VertexGradient
function Engine.RichTextLabel:GetColorGradient() end

---@param a1 Engine.VertexGradient
function Engine.RichTextLabel:SetColorGradient(a1) end

---@param a1 string
function Engine.RichTextLabel:SetText(a1) end

function Engine.RichTextLabel:ForceMeshUpdate() end

---@class Engine.RichTextLabel3D : Engine.Behaviour
---@field text string instance, read-write
---@field fontStyle integer instance, read-write
---@field fontSize number instance, read-write
---@field characterSpacing number instance, read-write
---@field fontName string? instance, read-only
---@field materialShader string? instance, read-only
---@field alignment integer instance, read-write
---@field overflowMode integer instance, read-write
---@field enableWordWrapping boolean instance, read-write
---@field enableAutoSizing boolean instance, read-write
---@field fontSizeMin number instance, read-write
---@field fontSizeMax number instance, read-write
---@field enableVertexGradient boolean instance, read-write
Engine.RichTextLabel3D = {}

---@param a1 Engine.SceneObject
---@return Engine.RichTextLabel3D?
function Engine.RichTextLabel3D.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.RichTextLabel3D?
function Engine.RichTextLabel3D.Add(a1) end

---@param a1 Engine.RichTextFont
function Engine.RichTextLabel3D:SetFont(a1) end

function Engine.RichTextLabel3D:ClearFont() end

---@return Engine.VertexGradient
function Engine.RichTextLabel3D:GetColorGradient() end

---@param a1 Engine.VertexGradient
function Engine.RichTextLabel3D:SetColorGradient(a1) end

---@enum Engine.RotateMode
Engine.RotateMode = {
  Fast = 0,
  FastBeyond360 = 1,
  LocalAxisAdd = 2,
}

---@class Engine.Scene
---@field name string instance, read-only
---@field handle integer instance, read-only
---@field isLoaded boolean instance, read-only
---@field rootCount integer instance, read-only
Engine.Scene = {}

---@return boolean
function Engine.Scene:IsValid() end

---@return Engine.SceneObject[]
function Engine.Scene:GetRootGameObjects() end

---@class Engine.SceneManager
---@field sceneCount integer static, read-only
Engine.SceneManager = {}

---@return Engine.Scene
function Engine.SceneManager.GetActiveScene() end

---@param a1 Engine.Scene
---@return boolean
function Engine.SceneManager.SetActiveScene(a1) end

---@param a1 string
---@return Engine.Scene
function Engine.SceneManager.GetSceneByName(a1) end

---@param a1 integer
---@return Engine.Scene
function Engine.SceneManager.GetSceneAt(a1) end

---@param a1 string
---@return Engine.Scene
function Engine.SceneManager.CreateScene(a1) end

---@param a1 Engine.Scene
---@param a2 function?
---@return boolean
function Engine.SceneManager.UnloadSceneAsync(a1, a2) end

---@class Engine.SceneObject : Engine.Object
---@field activeSelf boolean instance, read-only
---@field activeInHierarchy boolean instance, read-only
---@field tag string instance, read-write
---@field transform Engine.Transform instance, read-only
---@field scene Engine.Scene instance, read-only
Engine.SceneObject = {}

---@param a1 string
---@return Engine.SceneObject?
function Engine.SceneObject.Create(a1) end

---@param a1 string
---@return Engine.SceneObject?
function Engine.SceneObject.Find(a1) end

---@param a1 Engine.SceneObject?
function Engine.SceneObject.DontDestroyOnLoad(a1) end

---@param a1 boolean
function Engine.SceneObject:SetActive(a1) end

---@return string
function Engine.SceneObject:HierarchyPath() end

---@param a1 string
---@return LuaComponent?
function Engine.SceneObject:AddLuaComponent(a1) end

---@class Engine.Screen
---@field width integer static, read-only
---@field height integer static, read-only
---@field dpi number static, read-only
Engine.Screen = {}

---@param a1 integer
---@param a2 integer
function Engine.Screen.SetResolution(a1, a2) end

---@class Engine.Sequence
---@field id string instance, read-only
Engine.Sequence = {}

---@param a1 Engine.Tween
---@return Engine.Sequence
---@overload fun(self: Engine.Sequence, a1: Engine.Sequence): Engine.Sequence
function Engine.Sequence:Append(a1) end

---@param a1 Engine.Tween
---@return Engine.Sequence
---@overload fun(self: Engine.Sequence, a1: Engine.Sequence): Engine.Sequence
function Engine.Sequence:Join(a1) end

---@param a1 number
---@param a2 Engine.Tween
---@return Engine.Sequence
---@overload fun(self: Engine.Sequence, a1: number, a2: Engine.Sequence): Engine.Sequence
function Engine.Sequence:Insert(a1, a2) end

---@param a1 function?
---@return Engine.Sequence
function Engine.Sequence:AppendCallback(a1) end

---@param a1 number
---@param a2 function?
---@return Engine.Sequence
function Engine.Sequence:InsertCallback(a1, a2) end

---@param a1 number
---@return Engine.Sequence
function Engine.Sequence:AppendInterval(a1) end

---@param a1 number
---@return Engine.Sequence
function Engine.Sequence:PrependInterval(a1) end

---@return boolean
function Engine.Sequence:IsActive() end

---@return boolean
function Engine.Sequence:IsPlaying() end

---@return boolean
function Engine.Sequence:IsComplete() end

---@param a1 boolean?
function Engine.Sequence:Kill(a1) end

function Engine.Sequence:Complete() end

function Engine.Sequence:Pause() end

function Engine.Sequence:Play() end

---@param a1 integer
---@return Engine.Sequence
function Engine.Sequence:SetEase(a1) end

---@param a1 integer
---@param a2 integer?
---@return Engine.Sequence
function Engine.Sequence:SetLoops(a1, a2) end

---@param a1 number
---@return Engine.Sequence
function Engine.Sequence:SetDelay(a1) end

---@param a1 boolean?
---@return Engine.Sequence
function Engine.Sequence:SetRelative(a1) end

---@param a1 boolean?
---@return Engine.Sequence
function Engine.Sequence:From(a1) end

---@param a1 boolean
---@return Engine.Sequence
function Engine.Sequence:SetUpdate(a1) end

---@param a1 string
---@return Engine.Sequence
function Engine.Sequence:SetId(a1) end

---@param a1 boolean?
---@return Engine.Sequence
function Engine.Sequence:SetAutoKill(a1) end

---@param a1 Engine.Object?
---@return Engine.Sequence
function Engine.Sequence:SetTarget(a1) end

---@param a1 function?
---@return Engine.Sequence
function Engine.Sequence:OnStart(a1) end

---@param a1 function?
---@return Engine.Sequence
function Engine.Sequence:OnUpdate(a1) end

---@param a1 function?
---@return Engine.Sequence
function Engine.Sequence:OnStepComplete(a1) end

---@param a1 function?
---@return Engine.Sequence
function Engine.Sequence:OnComplete(a1) end

---@param a1 function?
---@return Engine.Sequence
function Engine.Sequence:OnKill(a1) end

---@return number
function Engine.Sequence:Duration() end

---@return number
function Engine.Sequence:Elapsed() end

---@return integer
function Engine.Sequence:CompletedLoops() end

---@class Engine.Skeleton
---@field x number instance, read-write
---@field y number instance, read-write
---@field scaleX number instance, read-write
---@field scaleY number instance, read-write
---@field boneCount integer instance, read-only
Engine.Skeleton = {}

---@param a1 string
---@return Engine.Bone
function Engine.Skeleton:FindBone(a1) end

---@param a1 integer
---@return Engine.Bone
function Engine.Skeleton:GetBone(a1) end

---@param a1 string
---@return boolean
function Engine.Skeleton:HasBone(a1) end

---@param a1 string
---@param a2 string
---@return boolean
function Engine.Skeleton:SetAttachment(a1, a2) end

---@param a1 string
---@return string
function Engine.Skeleton:GetAttachment(a1) end

---@return string[]
function Engine.Skeleton:GetDrawOrder() end

function Engine.Skeleton:SetToSetupPose() end

function Engine.Skeleton:UpdateWorldTransform() end

---@class Engine.SkeletonAnimation
---@field name string instance, read-only
---@field duration number instance, read-only
---@field eventCount integer instance, read-only
Engine.SkeletonAnimation = {}

---@class Engine.SkeletonData
---@field name string instance, read-only
---@field atlas string instance, read-only
---@field boneCount integer instance, read-only
---@field slotCount integer instance, read-only
Engine.SkeletonData = {}

---@param a1 string
---@return Engine.SkeletonData?
function Engine.SkeletonData.Parse(a1) end

---@param a1 string
---@param a2 function?
function Engine.SkeletonData.Load(a1, a2) end

---@param a1 string
---@param a2 function?
function Engine.SkeletonData.LoadSheet(a1, a2) end

---@return string[]
function Engine.SkeletonData:GetAnimationNames() end

---@param a1 string
---@return Engine.SkeletonAnimation?
function Engine.SkeletonData:FindAnimation(a1) end

---@param a1 string
---@param a2 string
---@return number
function Engine.SkeletonData:GetMixDuration(a1, a2) end

---@class Engine.SkeletonRenderer : Engine.Behaviour
---@field skeletonData Engine.SkeletonData? instance, read-only
---@field skeleton Engine.Skeleton? instance, read-only
---@field state Engine.AnimationState? instance, read-only
---@field quadCount integer instance, read-only
Engine.SkeletonRenderer = {}

---@param a1 Engine.SceneObject
---@return Engine.SkeletonRenderer?
function Engine.SkeletonRenderer.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.SkeletonRenderer?
function Engine.SkeletonRenderer.Add(a1) end

---@param a1 Engine.SkeletonData
function Engine.SkeletonRenderer:SetSkeletonData(a1) end

---@param a1 Engine.SpriteAtlas
function Engine.SkeletonRenderer:SetAtlas(a1) end

---@param a1 integer
---@return string
---@return number
---@return number
---@return number
---@return number
---@return number
---@return number
---@return number
---@return number
function Engine.SkeletonRenderer:GetQuad(a1) end

---@param a1 number
function Engine.SkeletonRenderer:Pose(a1) end

---@class Engine.Slider : Engine.Behaviour
---@field value number instance, read-write
---@field minValue number instance, read-write
---@field maxValue number instance, read-write
---@field wholeNumbers boolean instance, read-write
---@field normalizedValue number instance, read-write
---@field fillRect Engine.RectTransform? instance, read-write
---@field handleRect Engine.RectTransform? instance, read-write
---@field direction integer instance, read-write
---@field interactable boolean instance, read-write
Engine.Slider = {}

---@param a1 Engine.SceneObject
---@return Engine.Slider?
function Engine.Slider.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.Slider?
function Engine.Slider.Add(a1) end

---@param a1 number
function Engine.Slider:SetValueWithoutNotify(a1) end

---@param a1 function?
function Engine.Slider:AddValueChangedListener(a1) end

function Engine.Slider:RemoveAllListeners() end

---@enum Engine.Slider.Direction
Engine.Slider.Direction = {
  LeftToRight = 0,
  RightToLeft = 1,
  BottomToTop = 2,
  TopToBottom = 3,
}

---@class Engine.SortingGroup : Engine.Behaviour
---@field sortingLayerName string instance, read-write
---@field sortingOrder integer instance, read-write
Engine.SortingGroup = {}

---@param a1 Engine.SceneObject
---@return Engine.SortingGroup?
function Engine.SortingGroup.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.SortingGroup?
function Engine.SortingGroup.Add(a1) end

---@class Engine.SphereCollider : Engine.Collider
---@field radius number instance, read-write
Engine.SphereCollider = {}

---@param a1 Engine.SceneObject
---@return Engine.SphereCollider?
function Engine.SphereCollider.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.SphereCollider?
function Engine.SphereCollider.Add(a1) end

---@class Engine.Sprite
---@field name string instance, read-only
---@field rect Engine.Rect instance, read-only
---@field pivotX number instance, read-only
---@field pivotY number instance, read-only
Engine.Sprite = {}

---@param a1 Engine.Asset
---@return Engine.Sprite?
function Engine.Sprite.FromAsset(a1) end

---@class Engine.SpriteAtlas
---@field name string instance, read-only
---@field tag string instance, read-only
---@field spriteCount integer instance, read-only
Engine.SpriteAtlas = {}

---@param a1 string
---@return Engine.Sprite?
function Engine.SpriteAtlas:GetSprite(a1) end

---@param a1 Engine.Asset
---@return Engine.SpriteAtlas?
function Engine.SpriteAtlas.FromAsset(a1) end

---@class Engine.SpriteMask : Engine.Renderer
Engine.SpriteMask = {}

---@param a1 Engine.SceneObject
---@return Engine.SpriteMask?
function Engine.SpriteMask.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.SpriteMask?
function Engine.SpriteMask.Add(a1) end

---@enum Engine.SpriteMaskInteraction
Engine.SpriteMaskInteraction = {
  None = 0,
  VisibleInsideMask = 1,
  VisibleOutsideMask = 2,
}

---@class Engine.SpriteRenderer : Engine.Renderer
---@field maskInteraction integer instance, read-write
---@field color Engine.Color instance, read-write
---@field flipX boolean instance, read-write
---@field flipY boolean instance, read-write
---@field sprite Engine.Sprite? instance, read-write
Engine.SpriteRenderer = {}

---@param a1 Engine.SceneObject
---@return Engine.SpriteRenderer?
function Engine.SpriteRenderer.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.SpriteRenderer?
function Engine.SpriteRenderer.Add(a1) end

---@class Engine.StandaloneInputModule : Engine.BaseInputModule
---@field forceModuleActive boolean instance, read-write
Engine.StandaloneInputModule = {}

---@param a1 Engine.SceneObject
---@return Engine.StandaloneInputModule?
function Engine.StandaloneInputModule.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.StandaloneInputModule?
function Engine.StandaloneInputModule.Add(a1) end

---@class Engine.Stopwatch
---@overload fun(): Engine.Stopwatch
---@field isRunning boolean instance, read-only
---@field elapsedSeconds number instance, read-only
---@field elapsedMilliseconds integer instance, read-only
Engine.Stopwatch = {}

---@return Engine.Stopwatch
function Engine.Stopwatch.New() end

---@return Engine.Stopwatch
function Engine.Stopwatch.StartNew() end

function Engine.Stopwatch:Start() end

function Engine.Stopwatch:Stop() end

function Engine.Stopwatch:Reset() end

function Engine.Stopwatch:Restart() end

---@class Engine.SystemInfo
---@field processorType string static, read-only
---@field processorCount integer static, read-only
---@field processorFrequency integer static, read-only
---@field systemMemorySize integer static, read-only
---@field graphicsDeviceName string static, read-only
---@field graphicsDeviceType string static, read-only
---@field maxTextureSize integer static, read-only
---@field batteryLevel number static, read-only
Engine.SystemInfo = {}

--- Test builds only (app.test_mode): each action is played into the mouse on a frame of its own; Tap is a press and a release on two frames. Elsewhere every call raises an error.
---@class Engine.TestPointer
---@field pending integer static, read-only
Engine.TestPointer = {}

---@param a1 number
---@param a2 number
function Engine.TestPointer.Down(a1, a2) end

---@param a1 number
---@param a2 number
function Engine.TestPointer.Move(a1, a2) end

---@param a1 number
---@param a2 number
function Engine.TestPointer.Up(a1, a2) end

---@param a1 number
---@param a2 number
function Engine.TestPointer.Tap(a1, a2) end

---@param a1 integer
function Engine.TestPointer.Wait(a1) end

---@class Engine.Text : Engine.Graphic
---@field text string instance, read-write
---@field fontSize integer instance, read-write
---@field fontStyle integer instance, read-write
---@field lineSpacing number instance, read-write
---@field characterSpacing number instance, read-write
---@field alignment integer instance, read-write
---@field supportRichText boolean instance, read-write
---@field horizontalOverflow integer instance, read-write
---@field verticalOverflow integer instance, read-write
---@field resizeTextForBestFit boolean instance, read-write
---@field resizeTextMinSize integer instance, read-write
---@field resizeTextMaxSize integer instance, read-write
---@field preferredWidth number instance, read-only
---@field preferredHeight number instance, read-only
---@field shownFontSize integer instance, read-only
---@field lineCount integer instance, read-only
---@field visibleLineCount integer instance, read-only
Engine.Text = {}

---@param a1 Engine.SceneObject
---@return Engine.Text?
function Engine.Text.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.Text?
function Engine.Text.Add(a1) end

---@enum Engine.Text.FontStyle
Engine.Text.FontStyle = {
  Normal = 0,
  Bold = 1,
  Italic = 2,
  BoldAndItalic = 3,
}

---@enum Engine.Text.HorizontalWrapMode
Engine.Text.HorizontalWrapMode = {
  Wrap = 0,
  Overflow = 1,
}

---@enum Engine.Text.VerticalWrapMode
Engine.Text.VerticalWrapMode = {
  Truncate = 0,
  Overflow = 1,
}

---@enum Engine.TextAnchor
Engine.TextAnchor = {
  UpperLeft = 0,
  UpperCenter = 1,
  UpperRight = 2,
  MiddleLeft = 3,
  MiddleCenter = 4,
  MiddleRight = 5,
  LowerLeft = 6,
  LowerCenter = 7,
  LowerRight = 8,
}

---@enum Engine.TextOverflowModes
Engine.TextOverflowModes = {
  Overflow = 0,
  Ellipsis = 1,
  Truncate = 2,
}

---@class Engine.Texture2D
---@field width integer instance, read-only
---@field height integer instance, read-only
Engine.Texture2D = {}

---@param a1 integer
---@param a2 integer
---@return Engine.Texture2D?
function Engine.Texture2D.Create(a1, a2) end

---@param a1 integer
---@param a2 integer
---@return integer
---@return integer
---@return integer
---@return integer
function Engine.Texture2D:GetPixel(a1, a2) end

---@param a1 integer
---@param a2 integer
---@param a3 integer
---@param a4 integer
---@param a5 integer
---@param a6 integer
function Engine.Texture2D:SetPixel(a1, a2, a3, a4, a5, a6) end

---@class Engine.Time
---@field deltaTime number static, read-only
---@field unscaledDeltaTime number static, read-only
---@field timeScale number static, read-write
---@field time number static, read-only
---@field unscaledTime number static, read-only
---@field realtimeSinceStartup number static, read-only
---@field timeSinceLevelLoad number static, read-only
---@field frameCount integer static, read-only
---@field fixedDeltaTime number static, read-only
Engine.Time = {}

---@class Engine.Toggle : Engine.Behaviour
---@field interactable boolean instance, read-write
---@field isOn boolean instance, read-write
---@field group Engine.ToggleGroup? instance, read-write
Engine.Toggle = {}

---@param a1 Engine.SceneObject
---@return Engine.Toggle?
function Engine.Toggle.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.Toggle?
function Engine.Toggle.Add(a1) end

---@param a1 boolean
function Engine.Toggle:SetIsOnWithoutNotify(a1) end

---@return boolean
function Engine.Toggle:Click() end

---@param a1 function?
---@return integer
function Engine.Toggle:AddValueChangedListener(a1) end

---@param a1 integer
function Engine.Toggle:RemoveValueChangedListener(a1) end

---@class Engine.ToggleGroup : Engine.Behaviour
---@field allowSwitchOff boolean instance, read-write
Engine.ToggleGroup = {}

---@param a1 Engine.SceneObject
---@return Engine.ToggleGroup?
function Engine.ToggleGroup.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.ToggleGroup?
function Engine.ToggleGroup.Add(a1) end

---@return boolean
function Engine.ToggleGroup:AnyTogglesOn() end

---@return Engine.Toggle?
function Engine.ToggleGroup:ActiveToggle() end

function Engine.ToggleGroup:SetAllTogglesOff() end

---@class Engine.Touch
---@field fingerId integer instance, read-only
---@field position Engine.Vector2 instance, read-only
---@field deltaPosition Engine.Vector2 instance, read-only
---@field phase integer instance, read-only
---@field tapCount integer instance, read-only
Engine.Touch = {}

---@enum Engine.TouchPhase
Engine.TouchPhase = {
  Began = 0,
  Moved = 1,
  Stationary = 2,
  Ended = 3,
  Canceled = 4,
}

---@class Engine.TrackEntry
---@field animationName string instance, read-only
---@field trackIndex integer instance, read-only
---@field trackTime number instance, read-only
---@field animationTime number instance, read-only
---@field mixTime number instance, read-only
---@field isComplete boolean instance, read-only
---@field loop boolean instance, read-write
---@field timeScale number instance, read-write
---@field alpha number instance, read-write
---@field mixDuration number instance, read-write
Engine.TrackEntry = {}

---@param a1 function?
function Engine.TrackEntry:SetOnStart(a1) end

---@param a1 function?
function Engine.TrackEntry:SetOnInterrupt(a1) end

---@param a1 function?
function Engine.TrackEntry:SetOnEnd(a1) end

---@param a1 function?
function Engine.TrackEntry:SetOnComplete(a1) end

---@class Engine.Transform : Engine.Component
---@field parent Engine.Transform? instance, read-write
---@field childCount integer instance, read-only
Engine.Transform = {}

---@param a1 integer
---@return Engine.Transform?
function Engine.Transform:GetChild(a1) end

---@param a1 string
---@return Engine.Transform?
function Engine.Transform:Find(a1) end

---@return number
---@return number
---@return number
function Engine.Transform:GetLocalPosition() end

---@param a1 number
---@param a2 number
---@param a3 number
function Engine.Transform:SetLocalPosition(a1, a2, a3) end

---@return number
---@return number
---@return number
function Engine.Transform:GetPosition() end

---@param a1 number
---@param a2 number
---@param a3 number
function Engine.Transform:SetPosition(a1, a2, a3) end

---@param a1 number
---@param a2 number
---@param a3 number
---@param a4 number
---@return Engine.Tween
function Engine.Transform:DOLocalMove(a1, a2, a3, a4) end

---@param a1 number
---@param a2 number
---@return Engine.Tween
---@overload fun(self: Engine.Transform, a1: number, a2: number, a3: number, a4: number): Engine.Tween
function Engine.Transform:DOScale(a1, a2) end

---@param a1 number
---@param a2 number
---@param a3 number
---@param a4 number
---@param a5 integer?
---@return Engine.Tween
function Engine.Transform:DOLocalRotate(a1, a2, a3, a4, a5) end

---@param a1 number
---@return Engine.Tween
function Engine.Transform:DORotateLoop(a1) end

function Engine.Transform:DestroyAllChildren() end

---@param a1 number
function Engine.Transform:SetPosX(a1) end

---@param a1 number
function Engine.Transform:SetPosY(a1) end

---@param a1 number
function Engine.Transform:SetPosZ(a1) end

---@param a1 number
---@param a2 number
function Engine.Transform:SetPosXY(a1, a2) end

---@param a1 number
function Engine.Transform:SetLocalPosX(a1) end

---@param a1 number
function Engine.Transform:SetLocalPosY(a1) end

---@param a1 number
function Engine.Transform:SetLocalPosZ(a1) end

---@param a1 number
---@param a2 number
function Engine.Transform:SetLocalPosXY(a1, a2) end

---@param a1 number
function Engine.Transform:SetLocalScaleX(a1) end

---@param a1 number
function Engine.Transform:SetLocalScaleY(a1) end

---@param a1 number
function Engine.Transform:SetLocalScaleXY(a1) end

---@param a1 number
function Engine.Transform:SetLocalRotationZ(a1) end

---@return number
---@return number
---@return number
function Engine.Transform:GetLocalEulerAngles() end

---@param a1 number
---@param a2 number
---@param a3 number
function Engine.Transform:SetLocalEulerAngles(a1, a2, a3) end

---@return number
---@return number
---@return number
function Engine.Transform:GetLocalScale() end

---@class Engine.Tween
---@field id string instance, read-only
Engine.Tween = {}

---@return boolean
function Engine.Tween:IsActive() end

---@return boolean
function Engine.Tween:IsPlaying() end

---@return boolean
function Engine.Tween:IsComplete() end

---@param a1 boolean?
function Engine.Tween:Kill(a1) end

function Engine.Tween:Complete() end

function Engine.Tween:Pause() end

function Engine.Tween:Play() end

---@param a1 integer
---@return Engine.Tween
function Engine.Tween:SetEase(a1) end

---@param a1 integer
---@param a2 integer?
---@return Engine.Tween
function Engine.Tween:SetLoops(a1, a2) end

---@param a1 number
---@return Engine.Tween
function Engine.Tween:SetDelay(a1) end

---@param a1 boolean?
---@return Engine.Tween
function Engine.Tween:SetRelative(a1) end

---@param a1 boolean?
---@return Engine.Tween
function Engine.Tween:From(a1) end

---@param a1 boolean
---@return Engine.Tween
function Engine.Tween:SetUpdate(a1) end

---@param a1 string
---@return Engine.Tween
function Engine.Tween:SetId(a1) end

---@param a1 boolean?
---@return Engine.Tween
function Engine.Tween:SetAutoKill(a1) end

---@param a1 Engine.Object?
---@return Engine.Tween
function Engine.Tween:SetTarget(a1) end

---@param a1 function?
---@return Engine.Tween
function Engine.Tween:OnStart(a1) end

---@param a1 function?
---@return Engine.Tween
function Engine.Tween:OnUpdate(a1) end

---@param a1 function?
---@return Engine.Tween
function Engine.Tween:OnStepComplete(a1) end

---@param a1 function?
---@return Engine.Tween
function Engine.Tween:OnComplete(a1) end

---@param a1 function?
---@return Engine.Tween
function Engine.Tween:OnKill(a1) end

---@return number
function Engine.Tween:Duration() end

---@return number
function Engine.Tween:Elapsed() end

---@return integer
function Engine.Tween:CompletedLoops() end

---@class Engine.Tweens
---@field activeCount integer static, read-only
---@field defaultEaseType integer static, read-write
---@field defaultAutoKill boolean static, read-write
---@field defaultLoopType integer static, read-write
Engine.Tweens = {}

---@return Engine.Sequence
function Engine.Tweens.Sequence() end

---@param a1 function?
---@param a2 function?
---@param a3 number
---@param a4 number
---@return Engine.Tween
function Engine.Tweens.To(a1, a2, a3, a4) end

---@param a1 number
---@param a2 number
---@param a3 number
---@param a4 function?
---@return Engine.Tween
function Engine.Tweens.Virtual(a1, a2, a3, a4) end

---@param a1 number
---@param a2 function?
---@param a3 boolean?
---@return Engine.Tween
function Engine.Tweens.DelayedCall(a1, a2, a3) end

---@param a1 Engine.Object?
---@return integer
---@overload fun(a1: Engine.Object?, a2: boolean): integer
---@overload fun(a1: string): integer
---@overload fun(a1: string, a2: boolean): integer
function Engine.Tweens.Kill(a1) end

---@param a1 boolean?
---@return integer
function Engine.Tweens.KillAll(a1) end

function Engine.Tweens.Clear() end

---@class Engine.Uri
---@field scheme string instance, read-only
---@field userInfo string instance, read-only
---@field host string instance, read-only
---@field port integer instance, read-only
---@field isDefaultPort boolean instance, read-only
---@field absolutePath string instance, read-only
---@field query string instance, read-only
---@field fragment string instance, read-only
---@field pathAndQuery string instance, read-only
---@field absoluteUri string instance, read-only
---@field isFile boolean instance, read-only
Engine.Uri = {}

---@param a1 string
---@return Engine.Uri?
function Engine.Uri.Parse(a1) end

---@param a1 string
---@return string
function Engine.Uri.EscapeDataString(a1) end

---@param a1 string
---@return string
function Engine.Uri.UnescapeDataString(a1) end

--- A copy: changing one never changes the value it was read from.
---@class Engine.Vector2
---@overload fun(a1: number, a2: number): Engine.Vector2
---@overload fun(a1: number, a2: number): Engine.Vector2
---@field x number instance, read-write
---@field y number instance, read-write
---@field magnitude number instance, read-only
---@field sqrMagnitude number instance, read-only
Engine.Vector2 = {}

---@param a1 number
---@param a2 number
---@return Engine.Vector2
function Engine.Vector2.New(a1, a2) end

---@param a1 Engine.Vector2
---@return Engine.Vector2
function Engine.Vector2:Add(a1) end

---@param a1 Engine.Vector2
---@return Engine.Vector2
function Engine.Vector2:Sub(a1) end

---@param a1 number
---@return Engine.Vector2
function Engine.Vector2:Scale(a1) end

---@return number
---@return number
function Engine.Vector2:Unpack() end

---@return string
function Engine.Vector2:ToString() end

--- A copy: changing one never changes the value it was read from.
---@class Engine.Vector3
---@overload fun(a1: number, a2: number, a3: number): Engine.Vector3
---@overload fun(a1: number, a2: number, a3: number): Engine.Vector3
---@field x number instance, read-write
---@field y number instance, read-write
---@field z number instance, read-write
---@field magnitude number instance, read-only
Engine.Vector3 = {}

---@param a1 number
---@param a2 number
---@param a3 number
---@return Engine.Vector3
function Engine.Vector3.New(a1, a2, a3) end

---@param a1 Engine.Vector3
---@return Engine.Vector3
function Engine.Vector3:Add(a1) end

---@param a1 Engine.Vector3
---@return Engine.Vector3
function Engine.Vector3:Sub(a1) end

---@param a1 number
---@return Engine.Vector3
function Engine.Vector3:Scale(a1) end

---@return number
---@return number
---@return number
function Engine.Vector3:Unpack() end

---@return string
function Engine.Vector3:ToString() end

---@param a1 Engine.Vector3
---@param a2 Engine.Vector3
---@return number
function Engine.Vector3.Distance(a1, a2) end

---@param a1 Engine.Vector3
---@param a2 Engine.Vector3
---@param a3 number
---@return Engine.Vector3
function Engine.Vector3.Lerp(a1, a2, a3) end

---@class Engine.VertexGradient
---@overload fun(): Engine.VertexGradient
Engine.VertexGradient = {}

---@return Engine.VertexGradient
function Engine.VertexGradient.New() end

---@return number
---@return number
---@return number
---@return number
function Engine.VertexGradient:GetTopLeft() end

---@param a1 number
---@param a2 number
---@param a3 number
---@param a4 number
function Engine.VertexGradient:SetTopLeft(a1, a2, a3, a4) end

---@return number
---@return number
---@return number
---@return number
function Engine.VertexGradient:GetTopRight() end

---@param a1 number
---@param a2 number
---@param a3 number
---@param a4 number
function Engine.VertexGradient:SetTopRight(a1, a2, a3, a4) end

---@return number
---@return number
---@return number
---@return number
function Engine.VertexGradient:GetBottomLeft() end

---@param a1 number
---@param a2 number
---@param a3 number
---@param a4 number
function Engine.VertexGradient:SetBottomLeft(a1, a2, a3, a4) end

---@return number
---@return number
---@return number
---@return number
function Engine.VertexGradient:GetBottomRight() end

---@param a1 number
---@param a2 number
---@param a3 number
---@param a4 number
function Engine.VertexGradient:SetBottomRight(a1, a2, a3, a4) end

---@class Engine.VerticalLayoutGroup : Engine.HorizontalOrVerticalLayoutGroup
Engine.VerticalLayoutGroup = {}

---@param a1 Engine.SceneObject
---@return Engine.VerticalLayoutGroup?
function Engine.VerticalLayoutGroup.Get(a1) end

---@param a1 Engine.SceneObject
---@return Engine.VerticalLayoutGroup?
function Engine.VerticalLayoutGroup.Add(a1) end

--- pieceCount (the pieces that exist) and PieceNumbers (their numbers in slot order) are additions for driving scripts.
---@class FogView : Engine.Behaviour
---@field m_dynamicFog boolean instance, read-write
---@field m_fogRadius number instance, read-write
---@field cam Engine.Camera? instance, read-only
---@field pieceCount integer instance, read-only
FogView = {}

---@param a1 Engine.SceneObject
---@return FogView?
function FogView.Get(a1) end

---@param a1 Engine.SceneObject
---@return FogView?
function FogView.Add(a1) end

---@param a1 Engine.Vector3
---@param a2 integer
function FogView:AddFogPiecePosition(a1, a2) end

---@param a1 integer
function FogView:Apply(a1) end

function FogView:PlayHightlightAnimation() end

function FogView:StopHighlightAnimation() end

function FogView:OnConditionSatisfied() end

function FogView:Unlock() end

---@param a1 integer
function FogView:UnlockPiece(a1) end

---@param a1 integer
---@param a2 boolean
function FogView:OnUpdatePiece(a1, a2) end

---@param a1 boolean
function FogView:SetCollidersEnabled(a1) end

---@param a1 Engine.Collider2D?
---@return boolean
function FogView:IsHit(a1) end

function FogView:Clear() end

---@return integer[]
function FogView:PieceNumbers() end

---@class GameObjectPool : Engine.Behaviour
---@field Instance GameObjectPool? static, read-only
---@field recycleEnabled boolean instance, read-write
---@field m_cleanupTimeStep number instance, read-write
GameObjectPool = {}

function GameObjectPool:Init() end

---@param a1 string
---@param a2 Engine.Transform?
---@param a3 function?
---@overload fun(self: GameObjectPool, a1: string, a2: Engine.Transform?, a3: number, a4: number, a5: number, a6: function?)
function GameObjectPool:LoadPrefab(a1, a2, a3) end

---@param a1 string
---@return Engine.SceneObject?
function GameObjectPool:GetFromPool(a1) end

---@param a1 Engine.SceneObject?
function GameObjectPool:Recycle(a1) end

function GameObjectPool:Clear() end

---@param a1 string
---@return integer
function GameObjectPool:PooledCount(a1) end

---@class GameTextModel : Engine.Behaviour
---@field Instance GameTextModel? static, read-only
GameTextModel = {}

---@param a1 function?
function GameTextModel:Init(a1) end

---@param a1 function?
function GameTextModel:LoadLocalTextAsync(a1) end

---@param a1 function?
function GameTextModel:ReloadLocalText(a1) end

---@return boolean
function GameTextModel:LoadCdnText() end

---@return string
function GameTextModel:GetCdnTextFileKey() end

---@param a1 string?
---@param a2 boolean
---@param a3 string
---@return boolean
function GameTextModel:LoadText(a1, a2, a3) end

function GameTextModel:Clear() end

---@param a1 string
---@return boolean
function GameTextModel:HasText(a1) end

---@param a1 string
---@return string
---@overload fun(self: GameTextModel, a1: string, a2: any): string
---@overload fun(self: GameTextModel, a1: string, a2: any, a3: any): string
---@overload fun(self: GameTextModel, a1: string, a2: any, a3: any, a4: any): string
---@overload fun(self: GameTextModel, a1: string, a2: any, a3: any, a4: any, a5: any): string
---@overload fun(self: GameTextModel, a1: string, a2: any, a3: any, a4: any, a5: any, a6: any): string
---@overload fun(self: GameTextModel, a1: string, a2: any, a3: any, a4: any, a5: any, a6: any, a7: any): string
function GameTextModel:GetText(a1) end

---@class GraphicsSettings
GraphicsSettings = {}

---@param a1 string
---@param a2 boolean
function GraphicsSettings.SetShaderKeyword(a1, a2) end

--- Crash() forces a native crash in test builds only; elsewhere it logs an error.
---@class InGameProfiler : Engine.Behaviour
---@field m_fpsCheckInterval number instance, read-write
---@field gameTime integer static, read-only
---@field timeSinceStartup number static, read-only
---@field monoMemory integer static, read-only
---@field monoMemoryInMB number static, read-only
---@field fps number static, read-only
---@field roundFps integer static, read-only
---@field processorType string static, read-only
---@field systemMem integer static, read-only
---@field batteryLevel integer static, read-only
---@field resolution Vector2Int static, read-only
---@field processorCount integer static, read-only
---@field processorFrequency integer static, read-only
---@field gpu string static, read-only
---@field gpuType string static, read-only
---@field maxTextureSize integer static, read-only
---@field astcSupport integer static, read-only
InGameProfiler = {}

---@param a1 Engine.SceneObject
---@param a2 boolean
---@return string?
function InGameProfiler.GetRendererInfo(a1, a2) end

---@param a1 Engine.SceneObject
---@param a2 boolean
---@return string?
function InGameProfiler.GetSpriteRendererInfo(a1, a2) end

---@param a1 Engine.SceneObject
---@param a2 boolean
---@return string?
function InGameProfiler.GetUIAtlasInfo(a1, a2) end

function InGameProfiler.Crash() end

---@enum Language
Language = {
  ZH_CN = 0,
  ZH_TW = 1,
  EN_US = 2,
  ES = 3,
  FR = 4,
  DE = 5,
  RU = 6,
  KO = 7,
  JA = 8,
  PT = 9,
  IT = 10,
}

---@class LoadUrlImage : Engine.Behaviour
---@field Instance LoadUrlImage? static, read-only
LoadUrlImage = {}

---@param a1 string
---@param a2 function?
---@overload fun(self: LoadUrlImage, a1: string, a2: function?, a3: boolean)
---@overload fun(self: LoadUrlImage, a1: string, a2: function?, a3: boolean, a4: string, a5: function?)
function LoadUrlImage:LoadSprite(a1, a2) end

---@class LocalizationComponent : Engine.Behaviour
---@field m_text Engine.Text? instance, read-write
---@field m_richText Engine.RichTextLabel? instance, read-write
---@field m_richText3D Engine.RichTextLabel3D? instance, read-write
---@field m_tmpMaterialType integer instance, read-write
---@field m_localizeFont boolean instance, read-write
---@field m_key string instance, read-write
---@field m_useEngineBestFit boolean instance, read-write
---@field m_setAutoRichBold boolean instance, read-write
---@field m_params string[] instance, read-write
---@field m_bBestFit boolean instance, read-write
---@field m_strText string instance, read-write
---@field fitCount integer instance, read-only
LocalizationComponent = {}

---@param a1 Engine.SceneObject
---@return LocalizationComponent?
function LocalizationComponent.Get(a1) end

---@param a1 Engine.SceneObject
---@return LocalizationComponent?
function LocalizationComponent.Add(a1) end

function LocalizationComponent:Refresh() end

function LocalizationComponent:UpdateFont() end

--- `LocalizationModel` is reached by scripts in addition to the classes the host used to expose: the game checks `Isloaded` and picks the language through it.
---@class LocalizationModel : Engine.Behaviour
---@field Instance LocalizationModel? static, read-only
---@field fontFamily string instance, read-only
---@field hasMeshProFont boolean instance, read-only
---@field curRealShowLanguage integer? instance, read-only
---@field bold boolean instance, read-only
---@field Isloaded boolean instance, read-only
---@field CachedLanguage integer static, read-only
LocalizationModel = {}

---@param a1 function?
function LocalizationModel:Init(a1) end

---@param a1 function?
function LocalizationModel:TryUpdateLanguage(a1) end

---@param a1 string
function LocalizationModel:ChangeLanguageWithString(a1) end

---@param a1 integer
function LocalizationModel:ChangeLanguage(a1) end

---@return integer
function LocalizationModel:GetCurLanguage() end

---@return string
function LocalizationModel:GetCurLanguageInString() end

---@return integer[]
function LocalizationModel:GetLanguageOptions() end

---@param a1 string
---@return string
function LocalizationModel:GetLanguageAbbreviation(a1) end

---@return string?
function LocalizationModel:GetTextShortName() end

---@return boolean
function LocalizationModel:IsLanguageCJK() end

---@param a1 integer
---@return string?
function LocalizationModel:GetTextMaterialShader(a1) end

---@return string
function LocalizationModel.GetTitleLogo() end

---@param a1 string
---@return integer
function LocalizationModel.FromString(a1) end

---@class LuaComponent : DisposableBehaviour
---@field type string instance, read-only
LuaComponent = {}

function LuaComponent:Init() end

---@return table?
function LuaComponent:GetLuaTable() end

---@param a1 string
function LuaComponent:Call(a1) end

---@param a1 string
---@param a2 Engine.Object?
---@overload fun(self: LuaComponent, a1: string, a2: string)
function LuaComponent:SetValueForName(a1, a2) end

---@param a1 string
---@param a2 string
function LuaComponent:SetStrings(a1, a2) end

---@param a1 string
function LuaComponent:SetType(a1) end

function LuaComponent:GenLuaCode() end

---@return boolean
function LuaComponent:AddObjectReference() end

---@return boolean
function LuaComponent:ClearNone() end

---@return boolean
function LuaComponent:PrintAll() end

---@param a1 string
function LuaComponent:RemoveString(a1) end

---@param a1 string
---@param a2 string
function LuaComponent:Add2AutoLuaRequire(a1, a2) end

---@param a1 string
---@return string
function LuaComponent:GetGenLuaRequirePathByGenType(a1) end

---@class LuaEnv
---@field disposed boolean instance, read-only
LuaEnv = {}

---@class LuaEnvironmentThread : Engine.Behaviour
---@field Instance LuaEnvironmentThread? static, read-only
---@field state integer instance, read-only
---@field error string instance, read-only
---@field task string instance, read-only
---@field outOfDate boolean instance, read-only
---@field luaEnv LuaEnv instance, read-only
LuaEnvironmentThread = {}

function LuaEnvironmentThread:MarkOutOfDate() end

---@return boolean
function LuaEnvironmentThread:LuaInit() end

---@param a1 string
---@return string
function LuaEnvironmentThread:GetLuaPathByDictionary(a1) end

---@param a1 string[]
function LuaEnvironmentThread:SetAllLuaDctionary(a1) end

---@enum LuaEnvironmentThread.State
LuaEnvironmentThread.State = {
  NotStarted = 0,
  Running = 1,
  Failed = 2,
  Succeeded = 3,
  Cancelled = 4,
}

---@class LuaEventTrigger : Engine.Behaviour
---@field m_bPressed boolean instance, read-write
---@field m_pointerId integer instance, read-write
---@field OnLuaBeginDrag function? instance, read-write
---@field OnLuaDrag function? instance, read-write
---@field OnLuaEndDrag function? instance, read-write
---@field OnLuaPointerClick function? instance, read-write
---@field OnLuaPointerDown function? instance, read-write
---@field OnLuaPointerExit function? instance, read-write
---@field OnLuaPointerUp function? instance, read-write
---@field OnLuaScroll function? instance, read-write
---@field current Engine.PointerEventData? instance, read-only
LuaEventTrigger = {}

---@param a1 Engine.PointerEventData?
function LuaEventTrigger:OnCancel(a1) end

---@param a1 Engine.PointerEventData?
function LuaEventTrigger:OnBeginDrag(a1) end

---@param a1 Engine.PointerEventData?
function LuaEventTrigger:OnDrag(a1) end

---@param a1 Engine.PointerEventData?
function LuaEventTrigger:OnEndDrag(a1) end

---@param a1 Engine.PointerEventData?
function LuaEventTrigger:OnPointerClick(a1) end

---@param a1 Engine.PointerEventData?
function LuaEventTrigger:OnPointerDown(a1) end

---@param a1 Engine.PointerEventData?
function LuaEventTrigger:OnPointerExit(a1) end

---@param a1 Engine.PointerEventData?
function LuaEventTrigger:OnPointerUp(a1) end

---@param a1 Engine.PointerEventData?
function LuaEventTrigger:OnScroll(a1) end

function LuaEventTrigger:ClearLuaEvent() end

---@param a1 Engine.SceneObject
---@return LuaEventTrigger?
function LuaEventTrigger.Get(a1) end

---@param a1 Engine.SceneObject
---@return LuaEventTrigger?
function LuaEventTrigger.Add(a1) end

---@class LuaManager : Engine.Behaviour
---@field Instance LuaManager? static, read-only
---@field Initialized boolean instance, read-only
---@field disposeLuaEnvWhenDestroy boolean instance, read-write
LuaManager = {}

---@param a1 Engine.SceneObject?
---@param a2 string
---@return table?
function LuaManager:CreateLuaComponentByName(a1, a2) end

---@param a1 string
---@return boolean
function LuaManager:CheckLuaValid(a1) end

---@param a1 LuaEnv
---@return boolean
function LuaManager:Initialize(a1) end

---@param a1 string
---@return string
function LuaManager.HttpGet(a1) end

---@param a1 boolean
function LuaManager:OnApplicationPause(a1) end

---@param a1 boolean
function LuaManager:OnApplicationFocus(a1) end

---@param a1 string
---@param a2 string
---@param a3 table?
---@return boolean
function LuaManager:HostCallLuaMethod(a1, a2, a3) end

---@param a1 function?
function LuaManager:RegisterUpdatePerSecond(a1) end

---@param a1 function?
function LuaManager:UnregisterUpdatePerSecond(a1) end

---@param a1 function?
function LuaManager:RegisterUpdate(a1) end

---@param a1 function?
function LuaManager:UnregisterUpdate(a1) end

function LuaManager:ClearComponentsUpdate() end

---@return integer
function LuaManager:GetMemory() end

--- Registered in test builds only (app.test_mode). Callbacks receive (ok, error).
---@class LuaRemoteHelper : Engine.Behaviour
---@field Instance LuaRemoteHelper? static, read-only
---@field LUA_ZIP_NAME string static, read-only
---@field cdnUrl string static, read-only
---@field downloading boolean instance, read-only
LuaRemoteHelper = {}

---@param a1 string
function LuaRemoteHelper:DownloadLuaCode(a1) end

---@param a1 function?
---@param a2 string
function LuaRemoteHelper.UploadLuaFile(a1, a2) end

---@param a1 string
---@param a2 string
---@param a3 function?
function LuaRemoteHelper.UploadFile(a1, a2, a3) end

---@param a1 string
function LuaRemoteHelper.NoticeUI(a1) end

--- Apply's callback receives the sphere's index (from 0) and whether it became visible.
---@class MultipleCullGroupController : Engine.Behaviour
---@field sphereCount integer instance, read-only
---@field Radius number instance, read-write
---@field Offset Engine.Vector3 instance, read-write
MultipleCullGroupController = {}

---@param a1 Engine.SceneObject
---@return MultipleCullGroupController?
function MultipleCullGroupController.Get(a1) end

---@param a1 Engine.SceneObject
---@return MultipleCullGroupController?
function MultipleCullGroupController.Add(a1) end

---@param a1 number
---@param a2 number
---@param a3 number
function MultipleCullGroupController:AddBoundingSphere(a1, a2, a3) end

---@param a1 function?
function MultipleCullGroupController:Apply(a1) end

function MultipleCullGroupController:Clear() end

function MultipleCullGroupController:PublicOnDestroy() end

NetLib = {}

---@class NetLib.ApiServerHttpRequest : NetLib.GeneralHttpRequest
---@field UserId integer instance, read-write
---@field Addition string? instance, read-write
---@field ServerTime integer instance, read-write
NetLib.ApiServerHttpRequest = {}

---@param a1 integer
---@param a2 integer
---@param a3 integer
---@param a4 string
---@param a5 integer
---@param a6 integer
function NetLib.ApiServerHttpRequest:Init(a1, a2, a3, a4, a5, a6) end

---@class NetLib.ApiServerUdpRequest : NetLib.GeneralUdpRequest
---@field UserId integer instance, read-write
---@field BodyLength integer instance, read-write
NetLib.ApiServerUdpRequest = {}

---@param a1 integer
---@param a2 integer
---@param a3 string
---@param a4 integer
---@param a5 integer
function NetLib.ApiServerUdpRequest:Init(a1, a2, a3, a4, a5) end

---@class NetLib.BufferBlock
---@overload fun(): NetLib.BufferBlock
---@field Data string instance, read-only
---@field Bytes integer instance, read-only
NetLib.BufferBlock = {}

---@return NetLib.BufferBlock
function NetLib.BufferBlock.New() end

---@param a1 string
---@overload fun(self: NetLib.BufferBlock, a1: string, a2: integer)
function NetLib.BufferBlock:SetData(a1) end

---@param a1 integer
---@return boolean
function NetLib.BufferBlock:Hold(a1) end

---@param a1 integer
function NetLib.BufferBlock:Commit(a1) end

---@param a1 string
---@return boolean
function NetLib.BufferBlock:AppendData(a1) end

---@return string
function NetLib.BufferBlock:GetString() end

function NetLib.BufferBlock:Clear() end

---@param a1 integer
function NetLib.BufferBlock:Reset(a1) end

---@class NetLib.FileDownloader : NetLib.HttpRequest
---@field Next NetLib.FileDownloader? instance, read-only
---@field Path string instance, read-write
---@field DownloadBytes integer instance, read-write
---@field State integer instance, read-write
NetLib.FileDownloader = {}

---@param a1 string
---@param a2 integer
---@param a3 string
---@param a4 integer
---@param a5 integer
function NetLib.FileDownloader:Init(a1, a2, a3, a4, a5) end

function NetLib.FileDownloader:DeleteFile() end

function NetLib.FileDownloader:DisableRange() end

---@class NetLib.GeneralHttpRequest : NetLib.HttpRequest
---@field Next NetLib.GeneralHttpRequest? instance, read-only
---@field Body string instance, read-only
---@field ContentLength integer instance, read-only
---@field ReqBody NetLib.BufferBlock instance, read-only
---@field ResponseHeaders table<string, string> instance, read-write
---@field RespBody NetLib.BufferBlock instance, read-only
NetLib.GeneralHttpRequest = {}

---@param a1 integer
---@param a2 string
---@param a3 string
---@param a4 integer
---@param a5 integer
function NetLib.GeneralHttpRequest:Init(a1, a2, a3, a4, a5) end

---@param a1 string
---@overload fun(self: NetLib.GeneralHttpRequest, a1: string, a2: integer)
function NetLib.GeneralHttpRequest:SetBody(a1) end

---@param a1 string
---@return boolean
function NetLib.GeneralHttpRequest:AppendBody(a1) end

---@param a1 string
function NetLib.GeneralHttpRequest:SetRequestString(a1) end

---@return string
function NetLib.GeneralHttpRequest:GetResponseString() end

---@param a1 string
---@return boolean
function NetLib.GeneralHttpRequest:CompressBody(a1) end

---@class NetLib.GeneralUdpRequest : NetLib.UdpRequest
---@field Next NetLib.GeneralUdpRequest? instance, read-only
---@field ReqDatagram NetLib.BufferBlock instance, read-only
---@field RespDatagram NetLib.BufferBlock instance, read-only
NetLib.GeneralUdpRequest = {}

---@class NetLib.HttpRequest
---@field MessageId integer instance, read-write
---@field Url string instance, read-write
---@field Ip string? instance, read-write
---@field Method string instance, read-write
---@field Proxy string? instance, read-write
---@field TimeoutMs integer instance, read-write
---@field ConnectTimeoutRatio number instance, read-write
---@field MaxRetry integer instance, read-write
---@field Headers table<string, string|false> instance, read-write
---@field Rcode integer instance, read-only
---@field Status integer instance, read-only
---@field Desc string instance, read-only
---@field ErrorMsg string instance, read-only
---@field RealUrl string instance, read-only
---@field Host string instance, read-only
NetLib.HttpRequest = {}

function NetLib.HttpRequest:Destroy() end

---@param a1 integer
---@param a2 string
---@param a3 string
---@param a4 integer
---@param a5 number
---@param a6 integer
function NetLib.HttpRequest:Init(a1, a2, a3, a4, a5, a6) end

---@param a1 string
---@param a2 string
function NetLib.HttpRequest:SetConnectIp(a1, a2) end

---@param a1 function?
function NetLib.HttpRequest:SetCallback(a1) end

---@param a1 function?
function NetLib.HttpRequest:SetCheckResponse(a1) end

---@param a1 string
---@return string
function NetLib.HttpRequest:GetHeader(a1) end

---@param a1 string
---@param a2 string?
function NetLib.HttpRequest:SetHeader(a1, a2) end

---@param a1 string
---@param a2 string?
function NetLib.HttpRequest:SetRetryHeader(a1, a2) end

---@param a1 integer
---@param a2 integer
function NetLib.HttpRequest:SetLowSpeedThreshold(a1, a2) end

---@param a1 integer
---@param a2 integer
function NetLib.HttpRequest:SetRange(a1, a2) end

---@param a1 string
function NetLib.HttpRequest:Abort(a1) end

---@param a1 string
function NetLib.HttpRequest:Discard(a1) end

function NetLib.HttpRequest:Send() end

function NetLib.HttpRequest:Retain() end

---@class NetLib.UdpRequest
---@field MessageId integer instance, read-write
---@field Url string instance, read-write
---@field TimeoutMs integer instance, read-write
---@field MaxRetry integer instance, read-write
---@field Rcode integer instance, read-only
---@field ErrorMsg string instance, read-only
---@field RealUrl string instance, read-only
---@field Host string instance, read-only
NetLib.UdpRequest = {}

---@param a1 integer
---@param a2 string
---@param a3 integer
---@param a4 integer
function NetLib.UdpRequest:Init(a1, a2, a3, a4) end

---@param a1 function?
function NetLib.UdpRequest:SetCallback(a1) end

---@param a1 function?
function NetLib.UdpRequest:SetCheckResponse(a1) end

function NetLib.UdpRequest:Send() end

---@param a1 string
function NetLib.UdpRequest:Abort(a1) end

---@param a1 string
function NetLib.UdpRequest:Discard(a1) end

function NetLib.UdpRequest:Retain() end

function NetLib.UdpRequest:Destroy() end

---@class NetLibManager : Engine.Behaviour
---@field Instance NetLibManager? static, read-only
---@field ElapsedTime number instance, read-only
---@field Working boolean instance, read-only
---@field UrlConfig table<string, string[]> instance, read-write
NetLibManager = {}

function NetLibManager:Init() end

function NetLibManager:RestartNetwork() end

function NetLibManager:FlushRequests() end

---@return integer
function NetLibManager:GenerateMessageId() end

---@param a1 integer
---@param a2 string
---@param a3 string
---@param a4 integer
---@param a5 integer
---@return NetLib.GeneralHttpRequest?
---@overload fun(self: NetLibManager, a1: string, a2: string, a3: integer, a4: integer): NetLib.GeneralHttpRequest?
function NetLibManager:CreateGeneralHttpRequest(a1, a2, a3, a4, a5) end

---@param a1 NetLib.GeneralHttpRequest?
function NetLibManager:ReleaseGeneralHttpRequest(a1) end

---@param a1 integer
---@param a2 integer
---@param a3 string
---@param a4 integer
---@param a5 integer
---@return NetLib.ApiServerHttpRequest?
function NetLibManager:CreateApiServerHttpRequest(a1, a2, a3, a4, a5) end

---@param a1 NetLib.ApiServerHttpRequest?
function NetLibManager:ReleaseApiServerHttpRequest(a1) end

---@param a1 integer
---@param a2 string
---@param a3 integer
---@param a4 integer
---@return NetLib.GeneralUdpRequest?
---@overload fun(self: NetLibManager, a1: string, a2: integer, a3: integer): NetLib.GeneralUdpRequest?
function NetLibManager:CreateGeneralUdpRequest(a1, a2, a3, a4) end

---@param a1 NetLib.GeneralUdpRequest?
function NetLibManager:ReleaseGeneralUdpRequest(a1) end

---@param a1 integer
---@param a2 string
---@param a3 integer
---@param a4 integer
---@return NetLib.ApiServerUdpRequest?
function NetLibManager:CreateApiServerUdpRequest(a1, a2, a3, a4) end

---@param a1 NetLib.ApiServerUdpRequest?
function NetLibManager:ReleaseApiServerUdpRequest(a1) end

---@param a1 string
---@param a2 string
---@param a3 integer
---@param a4 integer
---@return NetLib.FileDownloader?
function NetLibManager:CreateFileDownloader(a1, a2, a3, a4) end

---@param a1 NetLib.FileDownloader?
function NetLibManager:ReleaseFileDownloader(a1) end

---@param a1 NetLib.BufferBlock?
---@return BufferBlockReader?
function NetLibManager:CreateBufferBlockReader(a1) end

---@param a1 BufferBlockReader?
function NetLibManager:ReleaseBufferBlockReader(a1) end

---@param a1 NetLib.BufferBlock?
---@return BufferBlockWriter?
function NetLibManager:CreateBufferBlockWriter(a1) end

---@param a1 BufferBlockWriter?
function NetLibManager:ReleaseBufferBlockWriter(a1) end

---@return string
function NetLibManager:GetRecords() end

---@param a1 string
---@param a2 function?
function NetLibManager:SetChannelUdpDatagramHandler(a1, a2) end

---@param a1 function?
function NetLibManager:SetGlobalUdpDatagramHandler(a1) end

---@param a1 string
---@return string
function NetLibManager:GetUrl(a1) end

---@return string
function NetLibManager:GetTarrowBIUrl() end

---@param a1 integer
---@return string
function NetLibManager:GetHotfixUrl(a1) end

---@return string
function NetLibManager:GetCheckHotfixUrl() end

---@class ObjectReference
---@overload fun(): ObjectReference
---@field name string instance, read-write
---@field value Engine.Object? instance, read-write
ObjectReference = {}

---@return ObjectReference
function ObjectReference.New() end

---@param a1 ObjectReference
---@return boolean
function ObjectReference:Equals(a1) end

---@return boolean
function ObjectReference:IsNone() end

---@class OptimizedGraphicRaycaster : Engine.Behaviour
---@field m_graphicRaycaster Engine.GraphicRaycaster? instance, read-only
OptimizedGraphicRaycaster = {}

---@param a1 Engine.SceneObject
---@return OptimizedGraphicRaycaster?
function OptimizedGraphicRaycaster.Get(a1) end

---@param a1 Engine.SceneObject
---@return OptimizedGraphicRaycaster?
function OptimizedGraphicRaycaster.Add(a1) end

function OptimizedGraphicRaycaster:Solo() end

function OptimizedGraphicRaycaster:Unsolo() end

---@class OptimizedGraphicRaycasterManager : Engine.Behaviour
---@field Instance OptimizedGraphicRaycasterManager? static, read-only
---@field current Engine.GraphicRaycaster? instance, read-only
---@field m_graphicRaycasters Engine.GraphicRaycaster[] instance, read-only
OptimizedGraphicRaycasterManager = {}

---@param a1 Engine.SceneObject
---@return OptimizedGraphicRaycasterManager?
function OptimizedGraphicRaycasterManager.Get(a1) end

---@param a1 Engine.SceneObject
---@return OptimizedGraphicRaycasterManager?
function OptimizedGraphicRaycasterManager.Add(a1) end

---@param a1 Engine.GraphicRaycaster?
function OptimizedGraphicRaycasterManager:Register(a1) end

---@param a1 Engine.GraphicRaycaster?
function OptimizedGraphicRaycasterManager:Unregister(a1) end

---@param a1 Engine.GraphicRaycaster?
function OptimizedGraphicRaycasterManager:Solo(a1) end

function OptimizedGraphicRaycasterManager:Unsolo() end

---@class PathHelper
PathHelper = {}

function PathHelper.Init() end

---@return string
function PathHelper.GetWritablePath() end

---@return string
function PathHelper.GetCdnPath() end

---@return string
function PathHelper.GetDataPath() end

---@param a1 string
---@return string
function PathHelper.GetExtension(a1) end

---@class ProjectConfig
---@field CLIENT_INPACK_VERSION string static, read-only
---@field CLIENT_CODE_VERSION string static, read-write
---@field REMOTE_HOTFIX_FOLDER string static, read-write
---@field IS_TEST_MODE boolean static, read-only
---@field IS_LOG_ENABLED boolean static, read-only
---@field NET_CLIENT_HEADER_KEY string static, read-only
---@field BUILD_TIME string static, read-write
---@field COMMIT_SHA string static, read-write
ProjectConfig = {}

---@param a1 string
---@param a2 string
---@return boolean
function ProjectConfig.IsVersionNewerThan(a1, a2) end

---@param a1 string
---@return string
function ProjectConfig.GenerateClientHeader(a1) end

---@return boolean
function ProjectConfig.IsAbroadVersion() end

---@return boolean
function ProjectConfig.IsEncryptedProject() end

---@class RaycastFilter : Engine.Behaviour
---@field FilterLayerName string instance, read-write
RaycastFilter = {}

---@param a1 Engine.SceneObject
---@return RaycastFilter?
function RaycastFilter.Get(a1) end

---@param a1 Engine.SceneObject
---@return RaycastFilter?
function RaycastFilter.Add(a1) end

---@class RaycastWithHit
RaycastWithHit = {}

---@param a1 Engine.Ray
---@return Engine.RaycastHit
function RaycastWithHit.Raycast(a1) end

---@param a1 Engine.Vector2
---@param a2 Engine.Vector2
---@return Engine.RaycastHit2D
function RaycastWithHit.Raycast2D(a1, a2) end

---@param a1 Engine.Ray
---@param a2 number
---@param a3 integer
---@return Engine.RaycastHit
function RaycastWithHit.RaycastWithLengthAndLayerMask(a1, a2, a3) end

---@param a1 Engine.Ray
---@param a2 number
---@param a3 integer
---@return Engine.RaycastHit2D
function RaycastWithHit.Raycast2DWithLengthAndLayerMask(a1, a2, a3) end

---@class ReferenceContainer : Engine.Behaviour
---@field IsNeedSetValueToLua boolean instance, read-write
---@field ObjReference ObjectReference[] instance, read-only
ReferenceContainer = {}

---@param a1 string
---@return Engine.Object?
function ReferenceContainer:GetObjRefByName(a1) end

function ReferenceContainer:ClearReference() end

---@return boolean
function ReferenceContainer:AddObjectReference() end

---@return boolean
function ReferenceContainer:ClearNone() end

---@return boolean
function ReferenceContainer:PrintAll() end

---@class ResConfig
---@overload fun(): ResConfig
---@field shortName string instance, read-write
---@field assetReference Engine.AssetReference? instance, read-only
ResConfig = {}

---@return ResConfig
function ResConfig.New() end

---@param a1 ResConfig?
---@return boolean
function ResConfig:Equals(a1) end

---@class ResConfigList
---@overload fun(): ResConfigList
---@field Count integer instance, read-only
---@field resConfigList ResConfig[] instance, read-write
ResConfigList = {}

---@return ResConfigList
function ResConfigList.New() end

---@param a1 Engine.Asset
---@return ResConfigList?
function ResConfigList.FromAsset(a1) end

---@param a1 ResConfig
function ResConfigList:Add(a1) end

---@class ResConfigMap
---@overload fun(a1: ResConfigList, a2: string): ResConfigMap
---@field Count integer instance, read-only
ResConfigMap = {}

---@param a1 ResConfigList
---@param a2 string
---@return ResConfigMap
function ResConfigMap.New(a1, a2) end

---@param a1 string
---@return ResConfig?
function ResConfigMap:GetConfig(a1) end

---@param a1 ResConfig
function ResConfigMap:Set(a1) end

---@class ResPathConfig : ResConfig
---@overload fun(): ResPathConfig
---@field path string instance, read-write
ResPathConfig = {}

---@return ResPathConfig
function ResPathConfig.New() end

SQLiteHelper = {}

---@class SQLiteHelper.ColumnInfo
---@overload fun(a1: string, a2: string, a3: boolean): SQLiteHelper.ColumnInfo
---@field Name string instance, read-write
---@field Type string instance, read-write
---@field PrimaryKey boolean instance, read-write
SQLiteHelper.ColumnInfo = {}

---@param a1 string
---@param a2 string
---@param a3 boolean
---@return SQLiteHelper.ColumnInfo
function SQLiteHelper.ColumnInfo.New(a1, a2, a3) end

---@class SQLiteHelper.QueryData
---@field Next SQLiteHelper.QueryData? instance, read-only
---@field Error integer instance, read-write
---@field Rows integer instance, read-write
---@field Names string[] instance, read-only
---@field Data any[] instance, read-only
SQLiteHelper.QueryData = {}

---@return SQLiteHelper.QueryData?
function SQLiteHelper.QueryData.Create() end

function SQLiteHelper.QueryData:Release() end

---@param a1 integer
---@param a2 integer
---@return any
function SQLiteHelper.QueryData:GetData(a1, a2) end

---@class SQLiteHelper.SQLiteCommand
SQLiteHelper.SQLiteCommand = {}

---@class SQLiteHelper.SQLiteDatabase
---@field DatabasePath string instance, read-only
---@field fileSize integer instance, read-only
SQLiteHelper.SQLiteDatabase = {}

---@param a1 string
---@return SQLiteHelper.SQLiteDatabase?
function SQLiteHelper.SQLiteDatabase.Create(a1) end

---@return boolean
function SQLiteHelper.SQLiteDatabase:IsOpen() end

---@return boolean
function SQLiteHelper.SQLiteDatabase:Open() end

function SQLiteHelper.SQLiteDatabase:Close() end

function SQLiteHelper.SQLiteDatabase:Delete() end

---@param a1 string
---@return SQLiteHelper.SQLiteCommand?
function SQLiteHelper.SQLiteDatabase:CreateCommand(a1) end

---@param a1 string
---@return integer
function SQLiteHelper.SQLiteDatabase:Execute(a1) end

---@param a1 string
---@return SQLiteHelper.QueryData?
function SQLiteHelper.SQLiteDatabase:Query(a1) end

---@return boolean
function SQLiteHelper.SQLiteDatabase:NeedTransaction() end

---@return integer
function SQLiteHelper.SQLiteDatabase:Transaction() end

---@param a1 SQLiteHelper.SQLiteCommand?
function SQLiteHelper.SQLiteDatabase:QueueCommand(a1) end

---@param a1 string
---@param a2 SQLiteHelper.ColumnInfo[]
---@return boolean
function SQLiteHelper.SQLiteDatabase:CreateTable(a1, a2) end

---@param a1 string
---@param a2 SQLiteHelper.ColumnInfo[]
---@return boolean
function SQLiteHelper.SQLiteDatabase:SyncTable(a1, a2) end

---@return integer
function SQLiteHelper.SQLiteDatabase.HandleException() end

---@class SQLiteHelper.SQLiteParameter
---@field Next SQLiteHelper.SQLiteParameter? instance, read-only
---@field Name string instance, read-write
SQLiteHelper.SQLiteParameter = {}

function SQLiteHelper.SQLiteParameter:Release() end

---@class SceneCamera : Engine.Behaviour
---@field s_camera Engine.Camera? static, read-only
SceneCamera = {}

---@param a1 Engine.SceneObject
---@return SceneCamera?
function SceneCamera.Get(a1) end

---@param a1 Engine.SceneObject
---@return SceneCamera?
function SceneCamera.Add(a1) end

---@param a1 Engine.Transform
---@return boolean
function SceneCamera.IsInViewport(a1) end

--- `CaptureScreenshot(name)` draws the current frame and writes it as PNG to that file inside the writable data directory (a relative name without ".."; false otherwise). `CaptureScreenshotAsTexture()` returns the frame as a texture (for `EncodeToPNGData`); its asset reads null when nothing draws frames.
---@class ScreenCapture
ScreenCapture = {}

---@param a1 string
---@return boolean
function ScreenCapture.CaptureScreenshot(a1) end

---@return Engine.Asset
function ScreenCapture.CaptureScreenshotAsTexture() end

---@class SimpleStringDict
---@field formatVersion integer instance, read-only
---@field FilePath string instance, read-only
SimpleStringDict = {}

---@param a1 string
---@return SimpleStringDict?
function SimpleStringDict.Create(a1) end

function SimpleStringDict:Serialize() end

---@param a1 string
---@return boolean
function SimpleStringDict:HasKey(a1) end

---@param a1 string
---@return string
function SimpleStringDict:Get(a1) end

---@return boolean
function SimpleStringDict:IsEmpty() end

---@param a1 string
---@param a2 string
function SimpleStringDict:Set(a1, a2) end

---@param a1 string
function SimpleStringDict:Remove(a1) end

function SimpleStringDict:Clear() end

---@return string
function SimpleStringDict:ToJson() end

---@param a1 string
---@return boolean
function SimpleStringDict:FromJson(a1) end

---@class StringHelper
StringHelper = {}

---@param a1 string
---@return string
function StringHelper.GetMD5(a1) end

Tarrow = {}

---@class Tarrow.AdCloseEventArgs
---@overload fun(): Tarrow.AdCloseEventArgs
---@field Reward integer instance, read-write
---@field Message string instance, read-write
Tarrow.AdCloseEventArgs = {}

---@return Tarrow.AdCloseEventArgs
function Tarrow.AdCloseEventArgs.New() end

---@class Tarrow.AdEarnedEventArgs
---@overload fun(): Tarrow.AdEarnedEventArgs
---@field currency string instance, read-write
---@field revenue number instance, read-write
---@field network string instance, read-write
---@field country string instance, read-write
---@field ltv number instance, read-write
---@field data string instance, read-write
Tarrow.AdEarnedEventArgs = {}

---@return Tarrow.AdEarnedEventArgs
function Tarrow.AdEarnedEventArgs.New() end

---@class Tarrow.AdManager : Engine.Behaviour
---@field Instance Tarrow.AdManager? static, read-only
Tarrow.AdManager = {}

---@return boolean
function Tarrow.AdManager:IsRVReady() end

---@return boolean
function Tarrow.AdManager:IsAdShowError() end

---@return boolean
function Tarrow.AdManager:IsAdProgressError() end

---@return boolean
function Tarrow.AdManager:CanRequestAds() end

---@param a1 string
---@return boolean
function Tarrow.AdManager:InitUMPManager(a1) end

---@return boolean
function Tarrow.AdManager:LoadAndShowConsentFormIfRequired() end

---@return boolean
---@overload fun(self: Tarrow.AdManager, a1: string): boolean
function Tarrow.AdManager:ShowRV() end

---@return string
function Tarrow.AdManager:GetLoadedNetwork() end

function Tarrow.AdManager:LoadRewardedAd() end

---@class Tarrow.AdManagerAdmob : Tarrow.AdManager
---@field Instance Tarrow.AdManager? static, read-only
Tarrow.AdManagerAdmob = {}

---@class Tarrow.AdReadyEventArgs
---@overload fun(): Tarrow.AdReadyEventArgs
---@field Ready boolean instance, read-write
Tarrow.AdReadyEventArgs = {}

---@return Tarrow.AdReadyEventArgs
function Tarrow.AdReadyEventArgs.New() end

---@class Tarrow.AiHelpManager
---@field Instance Tarrow.AiHelpManager? static, read-only
---@field isInited boolean instance, read-only
---@field messageCount integer instance, read-only
Tarrow.AiHelpManager = {}

function Tarrow.AiHelpManager:Init() end

---@param a1 integer
function Tarrow.AiHelpManager:UpdateLang(a1) end

---@param a1 string
---@param a2 string
---@param a3 string
---@param a4 string
function Tarrow.AiHelpManager:UpdateUserInfo(a1, a2, a3, a4) end

---@param a1 string
function Tarrow.AiHelpManager:ShowFAQ(a1) end

---@enum Tarrow.Channels
Tarrow.Channels = {
  GOOGLEPLAY = 60,
  IOS_GLOBAL = 61,
  QXP = 100,
  AMAZON = 501,
}

---@class Tarrow.FacebookManager
---@field Instance Tarrow.FacebookManager? static, read-only
Tarrow.FacebookManager = {}

function Tarrow.FacebookManager:Init() end

---@param a1 boolean
function Tarrow.FacebookManager:Login(a1) end

---@return boolean
function Tarrow.FacebookManager:isLogined() end

function Tarrow.FacebookManager:Logout() end

---@param a1 string
function Tarrow.FacebookManager:LogEvent(a1) end

---@class Tarrow.FirebaseManager
---@field Instance Tarrow.FirebaseManager? static, read-only
Tarrow.FirebaseManager = {}

---@param a1 string
function Tarrow.FirebaseManager:SetUserId(a1) end

---@param a1 string
---@param a2 string
function Tarrow.FirebaseManager:SetUserProperty(a1, a2) end

---@param a1 integer
function Tarrow.FirebaseManager:LogLevelUpEvent(a1) end

---@param a1 number
---@param a2 string
---@param a3 number
function Tarrow.FirebaseManager:LogAdEarnedEvent(a1, a2, a3) end

---@param a1 string
---@param a2 string
function Tarrow.FirebaseManager:LogEvent(a1, a2) end

---@param a1 string
function Tarrow.FirebaseManager:CrashlyticsLog(a1) end

---@param a1 string
---@param a2 string
function Tarrow.FirebaseManager:CrashlyticsSetKeyValue(a1, a2) end

---@class Tarrow.HelpMessageEventArgs
---@overload fun(): Tarrow.HelpMessageEventArgs
---@field Count integer instance, read-write
Tarrow.HelpMessageEventArgs = {}

---@return Tarrow.HelpMessageEventArgs
function Tarrow.HelpMessageEventArgs.New() end

---@class Tarrow.InstallReferrerClient
---@field Instance Tarrow.InstallReferrerClient? static, read-only
Tarrow.InstallReferrerClient = {}

function Tarrow.InstallReferrerClient:Start() end

---@class Tarrow.InstallReferrerEvent
---@overload fun(): Tarrow.InstallReferrerEvent
---@field Code integer instance, read-write
---@field Data string instance, read-write
Tarrow.InstallReferrerEvent = {}

---@return Tarrow.InstallReferrerEvent
function Tarrow.InstallReferrerEvent.New() end

---@class Tarrow.LoginClient
---@field Instance Tarrow.LoginClient? static, read-only
Tarrow.LoginClient = {}

---@param a1 string
function Tarrow.LoginClient:Login(a1) end

function Tarrow.LoginClient:Logout() end

---@param a1 function?
function Tarrow.LoginClient:GetGoogleGamePlayerID(a1) end

---@class Tarrow.LoginEventArgs
---@overload fun(): Tarrow.LoginEventArgs
---@field Result boolean instance, read-write
---@field UserId string instance, read-write
---@field AccessToken string instance, read-write
---@field Name string instance, read-write
---@field Email string instance, read-write
---@field AuthCode string instance, read-write
---@field Picture string instance, read-write
---@field RawResult string instance, read-write
---@field Log string instance, read-write
Tarrow.LoginEventArgs = {}

---@return Tarrow.LoginEventArgs
function Tarrow.LoginEventArgs.New() end

---@class Tarrow.MessageEventArgs
---@overload fun(): Tarrow.MessageEventArgs
---@field Message string instance, read-write
Tarrow.MessageEventArgs = {}

---@return Tarrow.MessageEventArgs
function Tarrow.MessageEventArgs.New() end

---@class Tarrow.NotificationManager : Engine.Behaviour
---@field Instance Tarrow.NotificationManager? static, read-only
Tarrow.NotificationManager = {}

---@param a1 string
---@param a2 string
---@param a3 integer
function Tarrow.NotificationManager:ScheduleNotifi(a1, a2, a3) end

function Tarrow.NotificationManager:CancelAllNotifi() end

---@param a1 function?
function Tarrow.NotificationManager:RequestAuthorization(a1) end

---@class Tarrow.PlatformInterface
---@field Instance Tarrow.PlatformInterface static, read-only
Tarrow.PlatformInterface = {}

---@return boolean
function Tarrow.PlatformInterface:IsSystemIOS() end

---@return boolean
function Tarrow.PlatformInterface:IsSystemAndroid() end

---@return integer
function Tarrow.PlatformInterface:GetChannel() end

---@return string
function Tarrow.PlatformInterface:GetLocale() end

---@return string
function Tarrow.PlatformInterface:GetCountry() end

---@return string
function Tarrow.PlatformInterface:GenerateUUID() end

---@return string
function Tarrow.PlatformInterface:GetMCC() end

---@return string
function Tarrow.PlatformInterface:GetMNC() end

---@return string
function Tarrow.PlatformInterface:GetVendorID() end

---@return string
function Tarrow.PlatformInterface:GetAndroidDeviceID() end

---@return string
function Tarrow.PlatformInterface:GetVendorIDFromKeychain() end

---@return string
function Tarrow.PlatformInterface:GetIMEI() end

---@return string
function Tarrow.PlatformInterface:GetDeviceModel() end

---@return string
function Tarrow.PlatformInterface:GetOSName() end

---@return string
function Tarrow.PlatformInterface:GetOSVersion() end

---@return string
function Tarrow.PlatformInterface:GetPackageName() end

---@return string
function Tarrow.PlatformInterface:GetAdvertisingIdentifier() end

---@return string
function Tarrow.PlatformInterface:GetMacAddress() end

---@return boolean
function Tarrow.PlatformInterface:HasNotch() end

---@return string
function Tarrow.PlatformInterface:GetCurrentLanguage() end

---@return string
function Tarrow.PlatformInterface:GetStringFromClipboard() end

---@param a1 string
function Tarrow.PlatformInterface:SetString2Clipboard(a1) end

---@return string
function Tarrow.PlatformInterface:GetFcmToken() end

---@return string
function Tarrow.PlatformInterface:GetDeeplinkUri() end

function Tarrow.PlatformInterface:OpenAppSettings() end

---@param a1 string
---@return boolean
function Tarrow.PlatformInterface:IsAppInstalled(a1) end

---@return integer
function Tarrow.PlatformInterface:GetMemoryUsed() end

---@return integer
function Tarrow.PlatformInterface:GetRemainingDiskSpaceInBytes() end

---@return integer
function Tarrow.PlatformInterface:GetTotalDiskSpaceInBytes() end

---@return integer
function Tarrow.PlatformInterface:GetAppDataSize() end

function Tarrow.PlatformInterface:LaunchReviewFLow() end

---@return boolean
function Tarrow.PlatformInterface:GetLogFlag() end

---@param a1 function?
function Tarrow.PlatformInterface:RequestATTPermission(a1) end

---@return integer
function Tarrow.PlatformInterface:GetATTStatus() end

---@return boolean
function Tarrow.PlatformInterface:IsPcEmulator() end

---@param a1 string
---@param a2 string
function Tarrow.PlatformInterface:PopupAppUpdate(a1, a2) end

---@param a1 string
function Tarrow.PlatformInterface:OpenStorePageInApp(a1) end

---@param a1 string
function Tarrow.PlatformInterface:OpenPromotionApp(a1) end

---@return string
function Tarrow.PlatformInterface:GetLocalIP() end

---@class Tarrow.PurchaseClient
---@field Instance Tarrow.PurchaseClient? static, read-only
Tarrow.PurchaseClient = {}

---@param a1 string
function Tarrow.PurchaseClient:Init(a1) end

---@param a1 string
function Tarrow.PurchaseClient:Purchase(a1) end

---@param a1 string
function Tarrow.PurchaseClient:Finish(a1) end

function Tarrow.PurchaseClient:Restore() end

---@class Tarrow.PurchaseEventArgs
---@overload fun(): Tarrow.PurchaseEventArgs
---@field PurchaseStatus integer instance, read-write
---@field ProductId string instance, read-write
---@field OrderId string instance, read-write
---@field Message string instance, read-write
---@field Data string instance, read-write
---@field Signature string instance, read-write
Tarrow.PurchaseEventArgs = {}

---@return Tarrow.PurchaseEventArgs
function Tarrow.PurchaseEventArgs.New() end

---@class Tarrow.PurchaseInitEventArgs
---@overload fun(): Tarrow.PurchaseInitEventArgs
---@field Platform string instance, read-write
---@field Result integer instance, read-write
Tarrow.PurchaseInitEventArgs = {}

---@return Tarrow.PurchaseInitEventArgs
function Tarrow.PurchaseInitEventArgs.New() end

---@enum Tarrow.RVShowStatus
Tarrow.RVShowStatus = {
  Init = 0,
  Open = 1,
  Start = 2,
  End = 3,
  Reward = 4,
  Click = 5,
  Failed_UnOpen = -2,
  Failed_UnStart = -1,
  Failed_Other = 100,
}

---@class Tarrow.SDKManager : Engine.Behaviour
---@field Instance Tarrow.SDKManager? static, read-only
---@field adManager Tarrow.AdManager? instance, read-write
---@field purchaseClient Tarrow.PurchaseClient? instance, read-write
---@field LuaOnLogin HostEvent event: fn(Tarrow.SDKManager?, Tarrow.LoginEventArgs)
---@field LuaOnAdReady HostEvent event: fn(Tarrow.SDKManager?, Tarrow.AdReadyEventArgs)
---@field LuaOnAdClose HostEvent event: fn(Tarrow.SDKManager?, Tarrow.AdCloseEventArgs)
---@field LuaOnAdEarned HostEvent event: fn(Tarrow.SDKManager?, Tarrow.AdEarnedEventArgs)
---@field LuaOnMessageCountArrived HostEvent event: fn(Tarrow.SDKManager?, Tarrow.HelpMessageEventArgs)
---@field LuaOnPurchased HostEvent event: fn(Tarrow.SDKManager?, Tarrow.PurchaseEventArgs)
---@field LuaOnPurchaseUpdated HostEvent event: fn(Tarrow.SDKManager?, Tarrow.MessageEventArgs)
---@field LuaOnInstallReferrerReceived HostEvent event: fn(Tarrow.SDKManager?, Tarrow.InstallReferrerEvent)
Tarrow.SDKManager = {}

function Tarrow.SDKManager:InitAdManager() end

TestInput = {}

---@class TestInput.QXInputEvent
---@field id integer instance, read-only
---@field time number instance, read-write
---@field state string instance, read-write
---@field path string instance, read-write
---@field camera string instance, read-write
---@field handlerPath string instance, read-write
---@field position Engine.Vector2 instance, read-write
TestInput.QXInputEvent = {}

---@param a1 string
---@return TestInput.QXInputEvent?
function TestInput.QXInputEvent.FromJson(a1) end

---@return string
function TestInput.QXInputEvent:ToJson() end

--- StartRecord(listener(block)); StartReplay(script, finish(ok, message), progress(ok, expected, actual, percent)) takes the script as one text of lines or a table of lines. Recording and replaying exclude each other; GameSpeedForTest below 1 raises an error.
---@class TestInput.QXInputManager
---@field Instance TestInput.QXInputManager? static, read-only
---@field GameSpeedForTest integer instance, read-write
---@field recording boolean instance, read-only
---@field replaying boolean instance, read-only
---@field m_IgnoreList string[] instance, read-write
---@field releaseTime number instance, read-write
TestInput.QXInputManager = {}

---@param a1 function?
---@return boolean
function TestInput.QXInputManager:StartRecord(a1) end

---@return boolean
function TestInput.QXInputManager:StopRecord() end

---@param a1 any
---@param a2 function?
---@param a3 function?
---@return boolean
function TestInput.QXInputManager:StartReplay(a1, a2, a3) end

---@return boolean
function TestInput.QXInputManager:StopReplay() end

---@param a1 string
---@return boolean
function TestInput.QXInputManager:IsIgnoredPointerEvent(a1) end

function TestInput.QXInputManager:ClearReplayActions() end

---@param a1 string
---@return string
function TestInput.QXInputManager:TryToGetCorrectPath(a1) end

---@param a1 string
---@param a2 string
---@return boolean
function TestInput.QXInputManager.ComparePath(a1, a2) end

---@class TestInput.QXInputModule : Engine.StandaloneInputModule
TestInput.QXInputModule = {}

---@param a1 Engine.SceneObject?
---@return string
function TestInput.QXInputModule.GetGameObjectPath(a1) end

---@return Engine.SceneObject?
function TestInput.QXInputModule:GetCurrentFocusedGameObject() end

--- The live event of the recording module: a script that handles a touch sets the record fields so that it is recorded under a pseudo path ("!…").
---@class TestInput.QXPointerEventData : Engine.PointerEventData
---@field name string instance, read-only
---@field recordGameObjectPath string instance, read-write
---@field recordCameraPath string instance, read-write
---@field recordPosition Engine.Vector2 instance, read-write
---@field recordGameObject Engine.SceneObject? instance, read-write
TestInput.QXPointerEventData = {}

---@enum TextMaterialType
TextMaterialType = {
  Default = 0,
  OutlineWhite = 1,
  YellowArtText = 2,
  Shadow = 3,
  OutlineBlue = 4,
  OutlineSmallActivityWindow = 5,
  OutlineGreen = 6,
  OutlineBrown = 7,
  Alchemy = 8,
  OutlinePurple = 9,
  OutlineActivityVip = 10,
}

---@class TextResConfigMap
---@field Count integer instance, read-only
TextResConfigMap = {}

---@param a1 string
---@return ResPathConfig?
function TextResConfigMap:GetConfig(a1) end

---@class TimeStamp
---@field label string instance, read-only
---@field isValid boolean instance, read-only
---@field time number instance, read-only
---@field count integer static, read-only
TimeStamp = {}

function TimeStamp:End() end

---@param a1 string
---@return TimeStamp
function TimeStamp.Create(a1) end

---@param a1 integer
---@return TimeStamp?
function TimeStamp.IndexOf(a1) end

---@param a1 string
---@return TimeStamp?
function TimeStamp.Get(a1) end

---@class UIOutline : Engine.Behaviour
---@field OutlineWidth integer instance, read-write
UIOutline = {}

---@param a1 Engine.SceneObject
---@return UIOutline?
function UIOutline.Get(a1) end

---@param a1 Engine.SceneObject
---@return UIOutline?
function UIOutline.Add(a1) end

---@param a1 integer
function UIOutline:SetWidth(a1) end

---@param a1 number
---@param a2 number
---@param a3 number
---@param a4 number
function UIOutline:SetColor(a1, a2, a3, a4) end

---@return number
---@return number
---@return number
---@return number
function UIOutline:GetColor() end

---@class Vector2Int
---@overload fun(a1: integer, a2: integer): Vector2Int
---@field x integer instance, read-write
---@field y integer instance, read-write
Vector2Int = {}

---@param a1 integer
---@param a2 integer
---@return Vector2Int
function Vector2Int.New(a1, a2) end

--- Get/Add(sceneObject) find or add the component; ScaleXOf(rect) reads a rectangle's local scale x.
---@class WindowAdapter : Engine.Behaviour
---@field m_leftAvatarTrans Engine.RectTransform? instance, read-write
---@field m_rightAvatarTrans Engine.RectTransform? instance, read-write
---@field m_scaleRootTrans Engine.RectTransform? instance, read-write
---@field m_contentTrans Engine.RectTransform? instance, read-write
---@field m_fMinRootScale number instance, read-write
---@field m_fMinAvatarScale number instance, read-write
---@field m_fOuterMaxRate number instance, read-write
---@field m_fInnerMaskMaxRate number instance, read-write
WindowAdapter = {}

---@param a1 Engine.SceneObject
---@return WindowAdapter?
function WindowAdapter.Get(a1) end

---@param a1 Engine.SceneObject
---@return WindowAdapter?
function WindowAdapter.Add(a1) end

---@param a1 Engine.RectTransform
---@return number
function WindowAdapter.ScaleXOf(a1) end

function WindowAdapter:Adapt() end

---@return number
function WindowAdapter:GetDefaultAdaptScale() end

function WindowAdapter:RecordLeftAvatarInitState() end

---@class ZipHelper
ZipHelper = {}

---@param a1 string
---@param a2 string
---@param a3 string
---@return boolean
function ZipHelper.CreateZip(a1, a2, a3) end

---@param a1 string
---@param a2 string
---@return boolean
function ZipHelper.UnZip(a1, a2) end

