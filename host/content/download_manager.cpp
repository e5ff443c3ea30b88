/*
 * Brings remote content to the device: it asks the API server which remote folder to use, updates
 * the content catalog, downloads the bundles behind a set of labels and lists, measures or clears
 * the cache. Init installs RewriteRequest as the hook for content web requests, and the hook reads
 * the folder that CheckRemoteHotfixFolder stored, so the check has to finish before UpdateCatalog
 * or a download for its answer to count. cacheDownloadTimes counts the attempts per original URL
 * across requests, and both the catalog update and a label download start by clearing it. The long
 * operations are coroutines that resume on later frames.
 */
#include "host/content/download_manager.h"

#include <rapidjson/document.h>

#include <chrono>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "engine/core/application.h"
#include "engine/serial/component_registry.h"
#include "engine/core/file_util.h"
#include "engine/core/log.h"
#include "engine/core/player.h"
#include "engine/core/prefs.h"
#include "host/boot/project_config.h"
#include "host/content/content_settings.h"
#include "host/diagnostics/bi_events.h"
#include "host/net/net_lib_manager_core.h"
#include "host/platform/platform_interface.h"

using engine::FrameTask;
using engine::NextFrame;
using engine::OperationStatus;

namespace {

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool EndsWith(std::string_view s, std::string_view x) { return s.size() >= x.size() && s.substr(s.size() - x.size()) == x; }

std::string Reachability() { return std::to_string(engine::Application::internetReachability()); }

std::string JoinLabels(const std::vector<std::string>& labels) {
  std::string out;
  for (std::size_t i = 0; i < labels.size(); ++i) out += (i ? "," : "") + labels[i];
  return out;
}

// Falls back to 0 when there is no current player, so a start time can be taken without one.
float UnscaledNow() {
  auto* player = engine::Player::Current();
  return player ? static_cast<float>(player->unscaledTime()) : 0.0f;
}

// A code without a name comes out as its decimal number, so 7 gives "7".
std::string RespRcodeName(int value) {
  switch (value) {
    case 0: return "FirstSelected";
    case 1: return "NotFirstSelected";
    case 2: return "NotSelected";
    case 3: return "Error";
  }
  return std::to_string(value);
}

// Shared between the request's completion callback and the check task.
struct GrayCheck {
  NetLib::ApiServerHttpRequest* req = nullptr;
  bool isDone = false;
  NetLib::ResultCode rCode = NetLib::ResultCode::Succeeded;
  std::int32_t status = 0;
  std::string errorMsg;
  bool hasErrorMsg = false;
  std::string respBody;
  // The resend budget. The request's MaxRetry holds the library's retry count once it has
  // finished (0 after a plain 400), so the budget is kept here.
  std::uint32_t resendsLeft = 1;
};

// Finds the header whatever the case of its name; the length test skips other names before a copy
// is made for lowering. The whole value must be a number: "1700000000" is returned as it is, while
// "1700000000s", an empty text or an overflowing number gives 0. The caller takes 0 or less as no
// usable time.
std::int64_t ServerTimeHeader(const NetLib::GeneralHttpRequest& req) {
  for (const auto& [name, value] : req.ResponseHeaders) {
    if (name.size() != 11) continue;
    std::string lower = name;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != "server-time") continue;
    try {
      std::size_t used = 0;
      long long v = std::stoll(value, &used);
      return used == value.size() ? v : 0;
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

}  // namespace

// ---- DownloadLocation and DownloadCollection ----

void DownloadLocation::Release() {
  // The status is copied while the handle still holds the operation, so the outcome outlives the
  // release.
  m_status = operationHandle.Status();
  operationHandle.Release();
}

// A collection without a list, such as one already released, counts as done, so a loop waiting on
// it ends.
bool DownloadCollection::IsDone() const {
  if (!m_handles) return true;
  for (const auto& l : *m_handles)
    if (!l->IsDone()) return false;
  return true;
}

// Only Failed and None count as failure here, so the answer means something only once IsDone is
// true. An empty list gives Succeeded (nothing had to be downloaded), but a missing list gives
// Failed.
OperationStatus DownloadCollection::Status() const {
  if (!m_handles) return OperationStatus::Failed;
  for (const auto& l : *m_handles) {
    const auto s = l->Status();
    if (s == OperationStatus::Failed || s == OperationStatus::None) return OperationStatus::Failed;
  }
  return OperationStatus::Succeeded;
}

// Adds up the bytes of all locations: 30 of 100 and 50 of 100 give 80 of 200. isDone is left false
// whatever the parts say, so completion has to be asked of IsDone.
engine::DownloadStatus DownloadCollection::GetDownloadStatus() const {
  engine::DownloadStatus sum;
  if (!m_handles) return sum;
  for (const auto& l : *m_handles) {
    const auto s = l->operationHandle.GetDownloadStatus();
    sum.totalBytes += s.totalBytes;
    sum.downloadedBytes += s.downloadedBytes;
  }
  sum.isDone = false;
  return sum;
}

// Dropping the list makes a second call do nothing. It also makes Status answer Failed from then
// on, so the outcome has to be read before this call.
void DownloadCollection::Release() {
  if (!m_handles) return;
  for (const auto& l : *m_handles) l->Release();
  m_handles.reset();
}

// ---- DownloadManager ----

void DownloadManager::OnSingletonAwake() {
  if (remoteLoadPathPrefix.empty()) remoteLoadPathPrefix = vorlan::RemoteLoadPathPrefix();
}

std::filesystem::path DownloadManager::CacheCatalogFolder() { return engine::ContentSystem::CatalogCacheFolder(); }

// Starts from the folder already configured and replaces it only on a usable answer. A network
// failure, a malformed body or an unknown code falls through to the end with the old folder, so
// the check never stops the caller from going on.
FrameTask DownloadManager::CheckRemoteHotfixFolder() {
  std::string folder = ProjectConfig::REMOTE_HOTFIX_FOLDER();
  const int userId = engine::PlayerPrefs::GetInt(ProjectConfig::UserIdForHostKey, 0);
  // Held by both the coroutine and the completion callback, so the callback still has valid state
  // to write to if the coroutine's frame is gone by then.
  auto check = std::make_shared<GrayCheck>();
  auto* net = NetLib::NetLibManagerCore::Instance();
  if (!net) {
    // Marking the check done here skips the waiting loop below, and the missing manager is then
    // reported like a failed request.
    check->isDone = true;
    check->rCode = NetLib::ResultCode::Unavailable;
    check->errorMsg = "no network manager";
    check->hasErrorMsg = true;
  } else {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const std::string url = net->GetCheckHotfixUrl();
    NetLib::ApiServerHttpRequest* req = net->CreateApiServerHttpRequest(0, now, url, 8000, 1);
    check->req = req;
    check->resendsLeft = req->MaxRetry;
    req->SetHeader("Content-Type", std::string("application/octet-stream"));
    req->SetHeader(ProjectConfig::NET_CLIENT_HEADER_KEY(),
                   ProjectConfig::GenerateClientHeader(ProjectConfig::CLIENT_INPACK_VERSION()) + ";app(0)");
    if (ProjectConfig::IS_TEST_MODE() &&
        engine::PlayerPrefs::GetString(NetLib::NetLibManagerCore::SelectedServer,
                                       NetLib::NetLibManagerCore::DefaultSelectedServer) == "staging")
      req->SetHeader("Env-Staging", std::string("1"));
    const std::string body = fmt::format(R"({{"userid":{},"version":"{}","folder_version":"{}","channel":{}}})", userId,
                                         ProjectConfig::CLIENT_INPACK_VERSION(), folder,
                                         Tarrow::PlatformInterface::Instance().GetChannel());
    req->AppendBody(reinterpret_cast<const std::uint8_t*>(body.data()), static_cast<std::int32_t>(body.size()));
    req->SetCallback([check, req] {
      // A 400 that carries the server's time is answered by sending the same request again with
      // that time in place of the local clock it was created with. The budget bounds this: with 1
      // left, the first such 400 is resent and the second is final. isDone stays false across the
      // resend, so the coroutine keeps waiting for the second answer.
      if (req->Rcode == NetLib::ResultCode::Not2xx && req->Status == 400 && check->resendsLeft != 0) {
        const std::int64_t serverTime = ServerTimeHeader(*req);
        if (serverTime > 0) {
          req->ServerTime = serverTime;
          check->resendsLeft -= 1;
          req->MaxRetry = check->resendsLeft;
          req->Retain();
          req->Send();
          return;
        }
      }
      check->isDone = true;
      check->rCode = req->Rcode;
      check->status = req->Status;
      check->hasErrorMsg = !req->ErrorMsg.empty();
      check->errorMsg = req->ErrorMsg;
      if (req->Rcode == NetLib::ResultCode::Succeeded) check->respBody = req->GetResponseString();
    });
    req->Send();
  }

  while (!check->isDone) co_await NextFrame();

  // A successful request with an empty body takes the failure path too, as there is nothing to
  // parse.
  if (check->rCode != NetLib::ResultCode::Succeeded || check->respBody.empty()) {
    const std::string msg = check->hasErrorMsg ? check->errorMsg : "null";
    if (vorlan::BiEvents::MonitorExists())
      vorlan::BiEvents::Send("net", "addr", "gray_f",
                             fmt::format("RCODE:{0}, Status:{1}, errorMsg:{2}", static_cast<int>(check->rCode),
                                         check->status, msg));
  } else {
    rapidjson::Document doc;
    doc.Parse(check->respBody.data(), check->respBody.size());
    if (doc.HasParseError() || !doc.IsObject()) {
      engine::Log::Error("[GrayRelease]CheckRemoteHotfixFolder response is not a JSON object");
    } else {
      // Gives a member as text whether the server sent a string or an integer, so "rcode":"0" and
      // "rcode":0 read the same. A missing member and one of another type, such as null or a
      // fraction, both give no value.
      auto member = [&](const char* name) -> std::optional<std::string> {
        if (!doc.HasMember(name)) return std::nullopt;
        const auto& v = doc[name];
        if (v.IsString()) return std::string(v.GetString(), v.GetStringLength());
        if (v.IsInt64()) return std::to_string(v.GetInt64());
        return std::nullopt;
      };
      std::optional<int> rcode;
      if (auto text = member("rcode"); text && !text->empty()) {
        try {
          std::size_t used = 0;
          int value = std::stoi(*text, &used);
          // The number must use up the whole text: "2" is accepted, "2x" is not. stoi throws on
          // text without a number and on overflow; the empty handler then leaves rcode unset,
          // which is logged just below.
          if (used == text->size()) rcode = value;
        } catch (...) {
        }
      }
      if (!rcode) {
        engine::Log::Error("[GrayRelease]Check hotfix rcode is null or empty");
      } else if (*rcode == 0 || *rcode == 1) {
        if (auto answer = member("folder"); answer && !answer->empty()) {
          // The answer becomes a path segment of the download URLs, so it is taken only as a
          // single plain name; otherwise the folder configured before stays.
          if (IsPlainFolderName(*answer)) {
            folder = *answer;
            engine::Log::Info("[GrayRelease]CheckRemoteHotfixFolder succeed, remoteFolder = " + folder);
          } else {
            engine::Log::Error("[GrayRelease]CheckRemoteHotfixFolder answer folder is not a plain folder name");
          }
        } else {
          engine::Log::Error("[GrayRelease]CheckRemoteHotfixFolder answer has no folder");
        }
      } else if (*rcode == 2) {
        // This code selects the folder of the package's own version, and any folder member in the
        // answer is ignored.
        folder = ProjectConfig::CLIENT_INPACK_VERSION();
      } else if (*rcode == 3) {
        engine::Log::Error("[GrayRelease]CheckRemoteHotfixFolder response error");
      } else {
        engine::Log::Error("[GrayRelease]CheckRemoteHotfixFolder parse rcode error; rcode = " + RespRcodeName(*rcode));
      }
    }
  }
  // Reached on every path, with the old or the new folder; RewriteRequest reads the value from
  // here for the requests that follow.
  ProjectConfig::SetREMOTE_HOTFIX_FOLDER(folder);
  engine::Log::Info("[GrayRelease]CheckRemoteHotfixFolder finally use folder : " + folder);
}

// Accepts only a name that stays one segment of a URL path: no separators, no query, fragment or
// percent signs, no control characters and no dot names. "1.2.3" passes, "a/b" and ".." do not.
// The bytes are read as unsigned, so those of non-ASCII characters pass instead of comparing as
// negative and failing the control character test.
bool DownloadManager::IsPlainFolderName(std::string_view name) {
  if (name.empty() || name.size() > kMaxFolderNameLength || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == '?' || c == '#' || c == '%') return false;
  return true;
}

void DownloadManager::Init() {
  // RewriteRequest treats no URL as remote while the prefix is empty, so it is filled in before
  // the hook is installed. A prefix that is already set is kept.
  if (remoteLoadPathPrefix.empty()) remoteLoadPathPrefix = vorlan::RemoteLoadPathPrefix();
  engine::ContentSystem::SetWebRequestOverride(&DownloadManager::RewriteRequest);
}

// Redirects a request under the remote prefix to the current host and folder, and leaves the
// address of any other request alone. With a folder prefix of "/F" and a chosen folder "1.2", a
// remainder of "/F/x.json" becomes the host's base address followed by "/1.2/x.json".
void DownloadManager::RewriteRequest(engine::WebRequest& request) {
  // Certificate validation stays on in the HTTP client for every request.
  const std::string original = request.url;
  const bool remote = !remoteLoadPathPrefix.empty() && StartsWith(original, remoteLoadPathPrefix);
  if (remote && EndsWith(original, ".json")) request.SetHeader("Accept-Encoding", "gzip");
  if (!remote) return;
  // The number of earlier attempts at this URL goes to GetHotfixUrl, which picks the base address
  // from it: 0 on the first attempt, 1 on the second.
  const std::int32_t n = cacheDownloadTimes.contains(original) ? cacheDownloadTimes[original] : 0;
  auto* net = NetLib::NetLibManagerCore::Instance();
  const std::string base = net ? net->GetHotfixUrl(static_cast<std::uint32_t>(n)) : std::string();
  std::string rest = original.substr(remoteLoadPathPrefix.size());
  if (StartsWith(rest, remoteLoadFolderPrefix)) {
    // The catalog files always come from the folder the gray check chose. The bundles of the
    // application's own catalog (still in use when no update was applied) live in the folder
    // of the package version it shipped with; another folder may not hold them.
    const bool catalogFile = EndsWith(original, ".hash") || EndsWith(original, ".json");
    const std::string folder = !catalogFile && engine::ContentSystem::IsBuiltinCatalogInUse()
                                   ? ProjectConfig::CLIENT_INPACK_VERSION()
                                   : ProjectConfig::REMOTE_HOTFIX_FOLDER();
    rest = "/" + folder + rest.substr(remoteLoadFolderPrefix.size());
  }
  request.url = base + rest;
  // The final addresses are remembered for the report events; a later attempt overwrites them with
  // the address it used.
  if (EndsWith(request.url, ".hash")) cacheCatalogHashUrl = request.url;
  if (EndsWith(request.url, ".json")) cacheCatalogJsonUrl = request.url;
  engine::Log::Info("[UrlPolling]retry times[" + std::to_string(n) + "], remote url -> " + request.url);
  // Counted under the original URL, because the rewritten one may differ from attempt to attempt
  // and would then start again at 0.
  cacheDownloadTimes[original] = n + 1;
}

// Reports the catalog hash before and after an update attempt. The hash now on disk, or an empty
// text when the file cannot be read, is stored in the preferences even after a failed update, so
// it becomes oldHash of the next event. Storing comes before the monitor test, which keeps the
// record current when no event is sent.
void DownloadManager::SendUpdateEvent(bool ok) {
  const auto hashFile = CacheCatalogFolder() / ("catalog_" + ProjectConfig::CLIENT_INPACK_VERSION() + ".hash");
  const std::string newHash = engine::ReadFile(hashFile).value_or("");
  const std::string oldHash = engine::PlayerPrefs::GetString(CacheCatalogHashKey, "");
  engine::PlayerPrefs::SetString(CacheCatalogHashKey, newHash);
  engine::PlayerPrefs::Save();
  if (!vorlan::BiEvents::MonitorExists()) return;
  const std::string message = "oldHash=" + oldHash + ", newHash=" + newHash + ", \nhashUrl=" + cacheCatalogHashUrl +
                              ", jsonUrl=" + cacheCatalogJsonUrl + ", \nips=" + (cacheCatalogJsonUrl.empty() ? "" : "[]");
  vorlan::BiEvents::Send("net", "addr", ok ? "up_ok" : "up_f", message);
}

// Checks for a newer catalog and applies it, with separate limits of three failed checks and three
// failed updates. A failed update goes back to a fresh check, so the loop runs at most five
// rounds, for example two failed checks and three failed updates. Each way through the loop
// releases the check handle once.
FrameTask DownloadManager::UpdateCatalog() {
  cacheDownloadTimes.clear();
  cacheCatalogHashUrl.clear();
  bool checkOk = false, updateOk = false;
  int checkTries = 0, updateTries = 0;
  while (checkTries <= 2 && updateTries < 3) {
    engine::Log::Info(fmt::format("AddressableManager Check Catalog ({0}/3)", checkTries + 1));
    auto check = engine::ContentSystem::CheckForCatalogUpdates();
    auto checkDone = check.AsTask();
    co_await checkDone;
    if (check.Status() != OperationStatus::Succeeded) {
      engine::Log::Info("AddressableManager check catalog failed, retrying...");
      ++checkTries;
      check.Release();
      if (vorlan::BiEvents::MonitorExists())
        vorlan::BiEvents::Send("net", "addr", "ck_f",
                               "url=" + cacheCatalogHashUrl + ", ips=" + (cacheCatalogHashUrl.empty() ? "" : "[]"));
      continue;
    }
    checkOk = true;
    const std::vector<std::string> catalogs = check.Result();
    if (catalogs.empty()) {
      engine::Log::Info("AddressableManager catalog is already up to date, no need to update");
      check.Release();
      // Nothing to update counts as success, so the failure event at the end is not sent.
      updateOk = true;
      break;
    }
    engine::Log::Info(fmt::format("AddressableManager Update Catalog ({0}/3)", updateTries + 1));
    const auto started = std::chrono::steady_clock::now();
    auto update = engine::ContentSystem::UpdateCatalogs(catalogs);
    auto updateDone = update.AsTask();
    co_await updateDone;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    engine::Log::Info("AddressableManager update catalog use time: " + std::to_string(elapsed.count()));
    if (update.Status() == OperationStatus::Succeeded) {
      engine::Log::Info("AddressableManager update catalog successful");
      updateOk = true;
      check.Release();
      update.Release();
      SendUpdateEvent(true);
      break;
    }
    engine::Log::Info("AddressableManager update catalog failed, retrying...");
    ++updateTries;
    update.Release();
    SendUpdateEvent(false);
    check.Release();
  }
  if (checkOk && updateOk) co_return;
  // checkOk stays true once a check has succeeded. A failed update followed by three failed checks
  // is therefore reported as an update failure, not as a check failure.
  if (vorlan::BiEvents::MonitorExists())
    vorlan::BiEvents::Send("net", checkOk ? "up_cat_f" : "ck_cat_f", "", "net" + Reachability());
}

FrameTask DownloadManager::TryDownloadCoroutine(std::vector<std::string> labels, ResultCallback resultCallback,
                                                ProgressCallback downloadCallback) {
  // Wraps the caller's callback so that the event goes out before the caller reacts to the result.
  // The caller may pass an empty callback.
  ResultCallback wrapped = [resultCallback](bool ok) {
    if (vorlan::BiEvents::MonitorExists())
      vorlan::BiEvents::Send("net", "addr", ok ? "ndl_ok" : "ndl_f",
                             std::string(ok ? "Download success " : "Download failed ") + Reachability());
    if (resultCallback) resultCallback(ok);
  };
  // The task is kept in a local for as long as it is polled. Its bool is not read here, because
  // the result has already gone through the wrapped callback.
  engine::Task<bool> download = Download(std::move(labels), wrapped, std::move(downloadCallback));
  while (!download.IsDone()) co_await NextFrame();
}

void DownloadManager::TryDownloadAsync(std::vector<std::string> labels, ResultCallback resultCallback,
                                       ProgressCallback downloadCallback) {
  StartCoroutine(TryDownloadCoroutine(std::move(labels), std::move(resultCallback), std::move(downloadCallback)));
}

// Runs a label download to its end and gives the outcome twice: to the callback and as the task's
// result. Attempt counts are cleared first, so the choice of host starts again from 0 for each
// URL.
engine::Task<bool> DownloadManager::Download(std::vector<std::string> labelList, ResultCallback resultCallback,
                                             ProgressCallback downloadCallback) {
  cacheDownloadTimes.clear();
  const std::string labels = JoinLabels(labelList);
  engine::Log::Info("[Download]Start download " + labels + "...");
  bool ok = false;
  try {
    // The list is moved away here, which is why its joined text was made beforehand for the log
    // lines.
    engine::Task<std::shared_ptr<DownloadCollection>> collect = Download(std::move(labelList));
    std::shared_ptr<DownloadCollection> collection = co_await collect;
    while (!collection->IsDone()) {
      // Progress is reported once per frame while something is unfinished. When everything is
      // already done there is no progress call at all, and none follows completion, so the end has
      // to be taken from the result callback.
      if (downloadCallback) {
        const auto status = collection->GetDownloadStatus();
        engine::Log::Info(fmt::format("[Download]Downloading {0}:{1}", labels, status.Percent()));
        downloadCallback(static_cast<std::int32_t>(status.downloadedBytes), static_cast<std::int32_t>(status.totalBytes));
      }
      co_await NextFrame();
    }
    // The status and the byte totals are read before the release below, after which the collection
    // has no handles and would report Failed.
    ok = collection->Status() == OperationStatus::Succeeded;
    if (ok) {
      std::uint64_t total = 0;
      if (collection->m_handles)
        for (const auto& l : *collection->m_handles) total += l->operationHandle.GetDownloadStatus().totalBytes;
      engine::Log::Info((total != 0 ? "[Download]download SUCESSEED " : "[Download]Nothing to download ") + labels);
    } else {
      engine::Log::Info("[Download]download FAILED " + labels);
    }
    collection->Release();
  } catch (const std::exception& e) {
    // A failure inside the download ends as a failed download, so whoever waits is released.
    engine::Log::Error("[Download]download FAILED " + labels + ": " + e.what());
    // ok may already be true if the exception came after the status was read, so it is set back.
    ok = false;
  }
  // Called outside the try block, so an exception from the callback itself is not mistaken for a
  // failed download and the callback is not called a second time.
  if (resultCallback) resultCallback(ok);
  co_return ok;
}

// Resolves the keys to locations and starts their downloads; the collection it returns is usually
// still running, and the caller polls it. A failed query throws, which the label overload turns
// into a failed download.
engine::Task<std::shared_ptr<DownloadCollection>> DownloadManager::Download(std::vector<std::string> keys) {
  auto query = engine::ContentSystem::LoadResourceLocations(keys);
  auto queryDone = query.AsTask();
  co_await queryDone;
  if (query.Status() != OperationStatus::Succeeded) {
    // The error text is copied out before the handle that holds it is released.
    const std::string error = query.Error();
    query.Release();
    throw std::runtime_error("cannot find the locations: " + error);
  }
  // The query's result is passed by reference, so the query is released only after the downloads
  // have been started from it.
  std::shared_ptr<DownloadCollection> collection = DownloadDependencies(query.Result());
  query.Release();
  co_return collection;
}

engine::Task<std::shared_ptr<DownloadCollection>> DownloadManager::Download(std::string key) {
  std::vector<std::string> keys{std::move(key)};
  engine::Task<std::shared_ptr<DownloadCollection>> inner = Download(std::move(keys));
  std::shared_ptr<DownloadCollection> collection = co_await inner;
  co_return collection;
}

// Downloads what the location depends on, not the location itself. A null location gives an empty
// collection, which is done and successful at once.
std::shared_ptr<DownloadCollection> DownloadManager::Download(const engine::LocationPtr& location) {
  return DownloadDependencies(engine::LocationList{location});
}

// Gathers the distinct dependencies of all locations, drops those with nothing to fetch and starts
// one operation for each of the rest. Two locations that depend on A and B and on A and C give A,
// B, C, with A downloaded once.
std::shared_ptr<DownloadCollection> DownloadManager::DownloadDependencies(const engine::LocationList& locations) {
  std::vector<engine::LocationPtr> deps;
  std::unordered_set<const engine::ContentLocation*> seen;
  for (const auto& location : locations) {
    if (!location) continue;
    for (const auto& dep : location->dependencies) {
      // Duplicates are recognised by object identity, not by key: insert reports false for a
      // pointer seen before.
      if (!dep || !seen.insert(dep.get()).second) continue;
      // A dependency of another provider is only logged; it still joins the list.
      if (dep->providerId != engine::kBundleProviderId)
        engine::Log::Error(fmt::format("Provider of {0} is {1}", dep->primaryKey, dep->providerId));
      deps.push_back(dep);
    }
  }
  // Walks backwards so that an erase shifts only entries already visited: three entries are
  // visited as 2, 1, 0. The test before the decrement also ends the loop correctly for an empty
  // list, where an unsigned index could not go below 0. An entry without size data is kept.
  for (std::size_t i = deps.size(); i-- > 0;)
    if (deps[i]->data && deps[i]->data->ComputeSize() == 0) deps.erase(deps.begin() + static_cast<std::ptrdiff_t>(i));

  auto collection = std::make_shared<DownloadCollection>();
  // The list is created even if it stays empty, because a null list would make Status report
  // Failed where there was simply nothing to download.
  collection->m_handles = std::make_unique<std::vector<std::shared_ptr<DownloadLocation>>>();
  for (const auto& dep : deps) {
    auto record = std::make_shared<DownloadLocation>();
    record->location = dep;
    record->operationHandle = engine::ContentSystem::DownloadDependencies(dep);
    record->startTime = UnscaledNow();
    record->endTime = -1.0f;
    // The manager's own list shares the record, so it lives on after the collection has been
    // released.
    m_downloadLocations.push_back(record);
    collection->m_handles->push_back(record);
  }
  return collection;
}

void DownloadManager::GetDownloadSizeAsync(std::vector<std::string> labels, std::function<void(std::int64_t)> callback) {
  StartCoroutine(GetDownloadSize(std::move(labels), std::move(callback)));
}

FrameTask DownloadManager::GetDownloadSize(std::vector<std::string> labels, std::function<void(std::int64_t)> sizeCallback) {
  auto query = engine::ContentSystem::GetDownloadSize(labels);
  auto queryDone = query.AsTask();
  co_await queryDone;
  // A failed query is reported as -1, which a caller must tell apart from 0, nothing to download.
  // The result is read before the query is released.
  const std::int64_t size =
      query.Status() == OperationStatus::Succeeded ? static_cast<std::int32_t>(query.Result()) : -1;
  query.Release();
  std::string text = "AddressableManager download type:";
  for (const auto& l : labels) text += l + ", ";
  engine::Log::Info(text + "size:" + std::to_string(size));
  if (sizeCallback) sizeCallback(size);
  co_await NextFrame();
}

// Gives the size in KB, or in MB above 1024 KB, rounded to one decimal. 5242880 bytes are 5120 KB
// and come out as 5 MB, while exactly 1048576 bytes stay 1024 KB because the comparison is strict.
// MB is the largest unit. A tie goes to the even digit in the default rounding mode: 1280 bytes
// are 1.25 KB and give 1.2.
float DownloadManager::GetFormatedDownloadSize(std::int64_t sizeInBytes, std::string& unit) {
  float value = static_cast<float>(sizeInBytes) / 1024.0f;
  unit = "KB";
  if (value > 1024.0f) {
    value /= 1024.0f;
    unit = "MB";
  }
  return static_cast<float>(std::nearbyint(static_cast<double>(value) * 10.0) / 10.0);  // ties to even
}

// ---- the bundle cache ----

void DownloadManager::GetCachedAssetBundles(std::vector<CachedAssetBundleInfo>& result) {
  for (auto& b : engine::ContentSystem::bundleCache().List())
    result.push_back({std::move(b.name), std::move(b.hash), static_cast<std::int64_t>(b.size)});
}

// Builds one line with the total first, then each bundle, every part closed by a comma. Bundles a
// and b with hashes h1 and h2 and sizes 10 and 20 give "30,a_h1:10,b_h2:20,"; an empty cache gives
// "0,".
std::string DownloadManager::GetCachedAssetBundleInfo() {
  std::vector<CachedAssetBundleInfo> bundles;
  GetCachedAssetBundles(bundles);
  std::int64_t occupied = 0;
  for (const auto& b : bundles) occupied += b.size;
  std::string text = std::to_string(occupied) + ",";
  for (const auto& b : bundles) text += b.bundleName + "_" + b.hash + ":" + std::to_string(b.size) + ",";
  return text;
}

std::int64_t DownloadManager::GetCachedAssetBundlesSize() {
  const engine::BundleCache& cache = engine::ContentSystem::bundleCache();
  const auto occupied = static_cast<std::int64_t>(cache.OccupiedBytes());
  // The log shows whole megabytes rounded down, so anything below 1048576 bytes appears as 0MB;
  // the returned value is the exact byte count.
  engine::Log::Info(fmt::format("Cache {0}: {1}MB", cache.root().string(), occupied / 1048576));
  return occupied;
}

// Removes the bundle directories first and the cached catalogs only if that succeeded, so a
// failure in the first step leaves the catalogs in place. The outcome goes to the log only; the
// caller gets no result.
void DownloadManager::ClearCache() {
  std::string error;
  bool cleared = engine::ContentSystem::bundleCache().RemoveDirectories(&error);
  const std::filesystem::path catalogs = CacheCatalogFolder();
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link whose target is missing still counts as
  // present and is removed. remove_all deletes such a link without following it.
  if (cleared && !catalogs.empty() && std::filesystem::exists(std::filesystem::symlink_status(catalogs, ec))) {
    std::filesystem::remove_all(catalogs, ec);
    cleared = !ec;
    error = ec.message();
  }
  if (!cleared) engine::Log::Error("[Addressable][Manager]Failed to clear cache: " + error);
}

void RegisterDeliveryComponents() { engine::ComponentRegistry::Instance().Add<DownloadManager>(DownloadManager::kTypeName); }
