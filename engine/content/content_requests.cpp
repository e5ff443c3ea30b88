/*
 * Sends a FetchSpec through the shared HTTP client and repeats it until an attempt is accepted or
 * the retries run out. Fetch puts the spec under shared ownership, and each attempt's completion
 * either calls done or starts the next attempt with that same spec. The override and the request
 * count last until ResetRequests.
 */
#include "engine/content/content_requests.h"

#include "engine/content/content_context.h"
#include "engine/core/log.h"

namespace engine {
namespace content_detail {
namespace {

struct RequestState {
  WebRequestOverride hook;
  std::uint64_t requests = 0;
};

RequestState& R() {
  static RequestState* state = new RequestState();
  return *state;
}

void FetchAttempt(std::shared_ptr<FetchSpec> spec, int attempt) {
  RequestState& r = R();
  const ContentSettings& settings = Settings();
  WebRequest request{spec->url, {}};
  if (spec->acceptGzip) request.SetHeader("Accept-Encoding", "gzip");
  // The override sees the catalog's URL anew on every attempt, and can change URL and headers
  // before they are copied below.
  if (r.hook) r.hook(request);
  web::HttpRequest http;
  http.url = request.url;
  http.headers = request.headers;
  http.connectTimeoutMs = settings.connectTimeoutMs;
  http.timeoutMs = settings.requestTimeoutMs;
  http.caFile = settings.caFile;
  ++r.requests;
  const std::uint64_t generation = Generation();
  auto transfer = web::HttpClient::Shared().Send(
      std::move(http),
      [spec, attempt, generation, url = request.url](web::HttpResponse& response) {
        // After a Shutdown the attempt ends here, without a retry and without calling done.
        if (Generation() != generation) return;
        const bool ok = response.succeeded() && (!spec->accept || spec->accept(response));
        if (ok) {
          spec->done(true, response);
          return;
        }
        Log::Warning(std::string(kTag) + " request " + url + " failed (" +
                     (response.completed ? "status " + std::to_string(response.status) : response.error) + ")");
        if (spec->discardAttempt) spec->discardAttempt();
        // Attempts count from 0, so requestRetries of 2 allows at most 3 requests.
        if (attempt < Settings().requestRetries) {
          FetchAttempt(spec, attempt + 1);
        } else {
          spec->done(false, response);
        }
      },
      spec->makeSink ? spec->makeSink() : web::HttpClient::BodySink{});
  if (spec->onAttempt) spec->onAttempt(transfer);
}

}  // namespace

void Fetch(FetchSpec spec) { FetchAttempt(std::make_shared<FetchSpec>(std::move(spec)), 0); }

void SetRequestOverride(WebRequestOverride hook) { R().hook = std::move(hook); }
std::uint64_t RequestCount() { return R().requests; }
void ResetRequests() { R() = RequestState(); }

}  // namespace content_detail

// Lends the headers to an HttpRequest so that its SetHeader rules apply here too.
void WebRequest::SetHeader(std::string_view name, std::string_view value) {
  web::HttpRequest r;
  r.headers = std::move(headers);
  r.SetHeader(name, value);
  headers = std::move(r.headers);
}

}  // namespace engine
