#include "engine/content/content_downloads.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "engine/content/content_cache.h"
#include "engine/content/content_catalog.h"
#include "engine/content/content_context.h"
#include "engine/content/content_requests.h"
#include "engine/core/log.h"

namespace engine {
namespace content_detail {
namespace fs = std::filesystem;
namespace {

// One bundle being checked or fetched into the cache; shared by every operation that needs
// it. A cached bundle not yet checked in this process is read back first (size and CRC); only
// a fetch counts towards the download's bytes.
struct BundleDownload {
  CatalogBundle bundle;
  std::shared_ptr<web::HttpTransfer> transfer;  // current attempt
  bool fetching = false;
  bool finished = false;
  bool ok = false;
  std::vector<std::function<void(bool)>> waiters;
  std::uint64_t Total() const { return fetching ? bundle.size : 0; }
  std::uint64_t Downloaded() const {
    if (!fetching) return 0;
    if (finished) return ok ? bundle.size : 0;
    return transfer ? std::min<std::uint64_t>(transfer->downloadedBytes(), bundle.size) : 0;
  }
};

// Written by the HTTP client's thread while the body arrives; read on the main thread once
// the transfer has completed.
struct BundleSink {
  FILE* file = nullptr;
  fs::path temporary;
  std::uint32_t crc = 0;
  std::uint64_t bytes = 0;
  std::uint64_t limit = 0;
  bool writeFailed = false;
  ~BundleSink() { Close(); }
  // Flushes the bytes to disk (the rename into the cache must never expose a file whose
  // data is still only in the page cache) and closes.
  void Close() {
    if (file) {
      if (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0) writeFailed = true;
      if (std::fclose(file) != 0) writeFailed = true;
      file = nullptr;
    }
  }
  void Discard() {
    Close();
    std::error_code ec;
    if (!temporary.empty()) fs::remove(temporary, ec);
  }
};

struct DownloadState {
  std::map<std::string, std::shared_ptr<BundleDownload>> downloads;  // in flight, by bundle name
};

DownloadState& D() {
  static DownloadState* state = new DownloadState();
  return *state;
}

void FinishDownload(const std::shared_ptr<BundleDownload>& download, bool ok) {
  download->finished = true;
  download->ok = ok;
  auto& downloads = D().downloads;
  if (auto it = downloads.find(download->bundle.name); it != downloads.end() && it->second == download) downloads.erase(it);
  auto waiters = std::move(download->waiters);
  for (auto& w : waiters) w(ok);
}

void FetchBundle(const std::shared_ptr<BundleDownload>& download) {
  const CatalogBundle& bundle = download->bundle;
  download->fetching = true;
  auto cache = CurrentCache();
  auto sink = std::make_shared<std::shared_ptr<BundleSink>>();  // the current attempt's sink
  FetchSpec spec;
  spec.url = bundle.path;
  spec.makeSink = [sink, cache, bundle]() -> web::HttpClient::BodySink {
    auto attempt = std::make_shared<BundleSink>();
    attempt->temporary = cache->TemporaryPath(bundle.name, bundle.hash);
    attempt->file = std::fopen(attempt->temporary.c_str(), "wb");
    attempt->limit = bundle.size;
    *sink = attempt;
    return [attempt](std::string_view chunk) {
      if (!attempt->file || attempt->bytes + chunk.size() > attempt->limit) return false;
      if (std::fwrite(chunk.data(), 1, chunk.size(), attempt->file) != chunk.size()) {
        attempt->writeFailed = true;
        return false;
      }
      attempt->crc = Crc32(chunk, attempt->crc);
      attempt->bytes += chunk.size();
      return true;
    };
  };
  spec.accept = [sink, cache, bundle](web::HttpResponse&) {
    BundleSink& attempt = **sink;
    attempt.Close();
    std::string error;
    if (attempt.writeFailed || attempt.bytes != bundle.size) {
      error = "size " + std::to_string(attempt.bytes) + " instead of " + std::to_string(bundle.size);
    } else if (attempt.crc != bundle.crc) {
      error = "CRC mismatch";
    } else if (cache->Commit(attempt.temporary, bundle.name, bundle.hash, &error)) {
      MarkVerified(bundle);
      return true;
    }
    Log::Error(std::string(kTag) + " bundle " + bundle.name + " rejected: " + error);
    return false;
  };
  spec.onAttempt = [download](std::shared_ptr<web::HttpTransfer> transfer) { download->transfer = std::move(transfer); };
  // a failed, cut or refused attempt never leaves its temporary behind, not even for a retry
  spec.discardAttempt = [sink] {
    if (*sink) (*sink)->Discard();
  };
  spec.done = [download](bool ok, web::HttpResponse&) { FinishDownload(download, ok); };
  Fetch(std::move(spec));
}

// The first use of a cached bundle in a process checks it; a damaged one is fetched again.
void VerifyThenUse(const std::shared_ptr<BundleDownload>& download) {
  CheckCachedBundle(download->bundle, [download](bool intact, const std::string& reason) {
    if (intact) {
      FinishDownload(download, true);
      return;
    }
    Log::Warning(std::string(kTag) + " cached bundle " + download->bundle.name + " is damaged (" + reason +
                 "); downloading it again");
    FetchBundle(download);
  });
}

// The bundle's pending check or download, shared with every other operation that needs it;
// nothing when the bundle is local or already checked in the cache.
std::shared_ptr<BundleDownload> EnsureBundle(const BundleLocationData& data) {
  DownloadState& d = D();
  const CatalogBundle& bundle = data.bundle;
  if (!bundle.remote) return nullptr;
  if (auto it = d.downloads.find(bundle.name); it != d.downloads.end() && it->second->bundle.hash == bundle.hash)
    return it->second;
  const bool cached = data.ComputeSize() == 0;
  if (cached && IsVerified(bundle)) return nullptr;
  auto download = std::make_shared<BundleDownload>();
  download->bundle = bundle;
  d.downloads[bundle.name] = download;
  if (cached) {
    VerifyThenUse(download);
  } else {
    FetchBundle(download);
  }
  return download;
}

}  // namespace

OperationHandle<bool> DownloadBundles(const LocationList& bundles) {
  auto handle = MakeOperation<bool>();
  std::vector<std::shared_ptr<BundleDownload>> downloads;
  for (const auto& b : bundles)
    if (b->data)
      if (auto download = EnsureBundle(*b->data)) downloads.push_back(std::move(download));
  if (downloads.empty()) {
    handle.state()->Complete(OperationStatus::Succeeded, true);
    return handle;
  }
  handle.state()->downloadStatus = [downloads] {
    DownloadStatus status{0, 0, false};
    for (const auto& d : downloads) {
      status.totalBytes += d->Total();
      status.downloadedBytes += d->Downloaded();
    }
    return status;
  };
  struct Join {
    std::size_t left;
    bool ok = true;
  };
  auto join = std::make_shared<Join>(Join{downloads.size()});
  auto state = handle.state();
  for (const auto& d : downloads) {
    d->waiters.push_back([join, state](bool ok) {
      join->ok = join->ok && ok;
      if (--join->left == 0)
        state->Complete(join->ok ? OperationStatus::Succeeded : OperationStatus::Failed, join->ok,
                        join->ok ? std::string() : std::string("bundle download failed"));
    });
  }
  return handle;
}

// Downloads still in flight will complete nothing any more: their waiters go now, since each
// holds an operation whose progress holds the download back (a cycle only the end would break).
void ResetDownloads() {
  for (auto& [name, download] : D().downloads) download->waiters.clear();
  D() = DownloadState();
}

}  // namespace content_detail

using namespace content_detail;

OperationHandle<std::int64_t> ContentSystem::GetDownloadSize(const std::vector<std::string>& keys) {
  auto handle = MakeOperation<std::int64_t>();
  std::int64_t size = 0;
  for (const auto& bundle : BundlesOf(Locate(keys, AssetType::Unknown)))
    size += static_cast<std::int64_t>(bundle->data->ComputeSize());
  CompleteLater(handle, OperationStatus::Succeeded, size);
  return handle;
}

OperationHandle<bool> ContentSystem::DownloadDependencies(const LocationPtr& location) {
  if (!location) {
    auto handle = MakeOperation<bool>();
    handle.state()->Complete(OperationStatus::Failed, false, "no location");
    return handle;
  }
  return DownloadBundles(BundlesOf({location}));
}

OperationHandle<bool> ContentSystem::DownloadDependencies(const std::string& key) {
  return DownloadBundles(BundlesOf(Locate({key}, AssetType::Unknown)));
}

}  // namespace engine
