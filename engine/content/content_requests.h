#pragma once
// Web requests of the content system: every attempt goes through the web request override,
// failed attempts are retried up to ContentSettings::requestRetries times. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/content/content_system.h"
#include "engine/web/http_client.h"

namespace engine::content_detail {

struct FetchSpec {
  std::string url;  // as the catalog gives it (before the override)
  bool acceptGzip = false;
  // Per attempt: a body sink (may be empty) and a check of the completed response.
  std::function<web::HttpClient::BodySink()> makeSink;
  std::function<bool(web::HttpResponse&)> accept;
  std::function<void(std::shared_ptr<web::HttpTransfer>)> onAttempt;
  // After every failed attempt, before a retry: drops what the attempt left behind.
  std::function<void()> discardAttempt;
  std::function<void(bool ok, web::HttpResponse& response)> done;
};

void Fetch(FetchSpec spec);

void SetRequestOverride(WebRequestOverride hook);
std::uint64_t RequestCount();
// Forgets the override and the request count.
void ResetRequests();

}  // namespace engine::content_detail
