/*
 * Runs HTTP transfers on one worker thread and hands their results to the main thread. Send
 * configures a TransferState on the calling thread and queues it in incoming; the worker moves it
 * to active, drives it through libcurl, whose callbacks fill the response, and passes it to
 * Deliver, which posts the completion. Ownership moves along that path by unique_ptr, so one stage
 * holds a transfer at a time, while the caller keeps only the shared HttpTransfer for progress and
 * cancelling. Shutdown makes the worker cancel what is left and joins it.
 */
#include "engine/web/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/core/main_thread_queue.h"

namespace engine::web {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has. The
  // casts keep negative char values out of tolower, where they are undefined.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// With repeated headers the first one in the list wins.
std::optional<std::string> FindHeader(const HeaderList& headers, std::string_view name) {
  for (const auto& [n, v] : headers)
    if (EqualsNoCase(n, name)) return v;
  return std::nullopt;
}

std::string Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

void GlobalInit() {
  static std::once_flag once;
  // Clients may be constructed on several threads, and libcurl's global setup must happen once,
  // before other libcurl calls.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

void HttpRequest::SetHeader(std::string_view name, std::string_view value) {
  for (auto& [n, v] : headers)
    if (EqualsNoCase(n, name)) {
      // The name keeps the spelling it was first added with; only the value changes.
      v = value;
      return;
    }
  headers.emplace_back(std::string(name), std::string(value));
}

std::optional<std::string> HttpRequest::GetHeader(std::string_view name) const { return FindHeader(headers, name); }
std::optional<std::string> HttpResponse::GetHeader(std::string_view name) const { return FindHeader(headers, name); }

// Everything one transfer needs from Send to its completion. libcurl holds raw pointers to this
// object and into its members, so it lives on the heap and must not be moved or copied once
// Configure has run.
struct TransferState {
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  HttpRequest request;
  HttpResponse response;
  HttpClient::Completion completion;
  HttpClient::BodySink sink;
  std::shared_ptr<HttpTransfer> progress;
  bool sinkRefused = false;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  static constexpr std::size_t kErrorBodyLimit = 4096;

  bool SinkWanted() const {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status >= 200 && status < 300;
  }

  ~TransferState() {
    if (headerList) curl_slist_free_all(headerList);
    if (easy) curl_easy_cleanup(easy);
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<TransferState*>(user);
    const size_t n = size * count;
    if (self->sink && !self->SinkWanted()) {
      // An error answer never reaches the sink (it would be taken for the content); a little
      // of it is kept for the log.
      const std::size_t room = kErrorBodyLimit - std::min(kErrorBodyLimit, self->response.body.size());
      self->response.body.append(data, std::min(n, room));
      // The full size is returned even when bytes were dropped, since a smaller count would make
      // libcurl abort the transfer.
      return n;
    }
    if (self->sink) {
      if (!self->sink(std::string_view(data, n))) {
        self->sinkRefused = true;
        // Returning fewer bytes than were given makes libcurl fail the transfer; sinkRefused lets
        // Finish name the real cause.
        return 0;
      }
    } else {
      self->response.body.append(data, n);
    }
    self->response.bytesReceived += n;
    self->progress->downloaded_.store(self->response.bytesReceived, std::memory_order_relaxed);
    return n;
  }

  // libcurl passes one header line per call. Lines without a colon, such as the blank line ending
  // the headers, are skipped, and Trim removes the line break from the value.
  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<TransferState*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
      self->response.headers.clear();  // a new response (after a redirect or 100 Continue)
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      self->response.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return n;
  }

  static int OnProgress(void* user, curl_off_t dltotal, curl_off_t, curl_off_t, curl_off_t) {
    auto* self = static_cast<TransferState*>(user);
    // libcurl reports 0 while the size is unknown, so total_ is written only for a real value.
    if (dltotal > 0) self->progress->total_.store(static_cast<std::uint64_t>(dltotal), std::memory_order_relaxed);
    // A non-zero result makes libcurl abort the transfer. This is where a Cancel() from another
    // thread takes effect on a running transfer.
    return self->progress->cancel_.load(std::memory_order_relaxed) ? 1 : 0;
  }

  bool Configure() {
    easy = curl_easy_init();
    if (!easy) return false;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    // Keeps libcurl from using signals, which are unsuitable in a program with several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, request.caFile.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, request.timeoutMs);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &TransferState::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &TransferState::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    // The progress callback is off by default in libcurl; without this line OnProgress would not
    // run and Cancel() would go unnoticed.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &TransferState::OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    if (request.method == "HEAD") {
      // Tells libcurl to expect no body; changing only the method name would leave it waiting for
      // one.
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET") {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // POST and PUT set the body even when it is empty, so that a length of 0 is announced. libcurl
    // does not copy POSTFIELDS, so request.body must stay unchanged until the transfer ends.
    if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    for (const auto& [name, value] : request.headers) {
      if (EqualsNoCase(name, "Accept-Encoding")) {
        // libcurl sends the header itself and decodes the body
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, value.c_str());
        continue;
      }
      // libcurl sends a header with an empty value only when written as "Name;". The form "Name:"
      // would remove the header instead.
      const std::string line = value.empty() ? name + ";" : name + ": " + value;
      headerList = curl_slist_append(headerList, line.c_str());
    }
    if (headerList) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
    return true;
  }

  void Finish(CURLcode code) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    response.status = status;
    if (code == CURLE_OK) {
      response.completed = true;
    } else {
      // A failure after Cancel() counts as cancelled whatever its code. Otherwise the most
      // specific text is chosen: the sink's refusal, then libcurl's detailed message, then the
      // general text for the code.
      response.cancelled = progress->cancel_.load(std::memory_order_relaxed);
      response.error = response.cancelled ? "cancelled"
                       : sinkRefused     ? "refused by body sink"
                       : errorBuffer[0]  ? errorBuffer
                                         : curl_easy_strerror(code);
    }
  }
};

struct HttpClient::Impl {
  CURLM* multi = nullptr;
  std::thread worker;
  // Guards incoming, stopping and stopped. The active list needs no lock because only the worker
  // touches it.
  mutable std::mutex mutex;
  std::vector<std::unique_ptr<TransferState>> incoming;
  std::vector<std::unique_ptr<TransferState>> active;
  std::atomic<std::size_t> inFlight{0};
  bool stopping = false;
  bool stopped = false;

  // Final step for every transfer, successful or not. The easy handle must already be out of the
  // multi handle, since it is freed here. done() turns true before the completion has run on the
  // main thread.
  static void Deliver(std::unique_ptr<TransferState> state) {
    state->progress->done_.store(true, std::memory_order_release);
    if (state->easy) {
      curl_easy_cleanup(state->easy);  // frees the connection's buffers on the worker
      state->easy = nullptr;
    }
    // A lambda capturing a unique_ptr could not be copied; the shared_ptr keeps it copyable and
    // the response alive until the completion has run.
    std::shared_ptr<TransferState> shared(std::move(state));
    engine::MainThreadQueue::Post([shared] {
      if (shared->completion) shared->completion(shared->response);
    });
  }

  void Run() {
    for (;;) {
      std::vector<std::unique_ptr<TransferState>> added;
      bool stop = false;
      {
        std::lock_guard lock(mutex);
        // The queue and the stop flag are read under the same lock Send uses to check stopping, so
        // once stop is seen no later transfer can enter incoming and be left behind.
        added.swap(incoming);
        stop = stopping;
      }
      for (auto& state : added) {
        if (stop || curl_multi_add_handle(multi, state->easy) != CURLM_OK) {
          state->response.error = stop ? "cancelled" : "could not start transfer";
          state->response.cancelled = stop;
          --inFlight;
          Deliver(std::move(state));
          continue;
        }
        active.push_back(std::move(state));
      }
      if (stop) break;
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        // The handle and result are copied out first, because removing the handle invalidates msg.
        CURL* easy = msg->easy_handle;
        const CURLcode code = msg->data.result;
        curl_multi_remove_handle(multi, easy);
        auto it = std::find_if(active.begin(), active.end(), [easy](const auto& s) { return s->easy == easy; });
        if (it == active.end()) continue;
        std::unique_ptr<TransferState> state = std::move(*it);
        active.erase(it);
        state->Finish(code);
        // Lowered before delivery, so a completion that reads inFlight() no longer finds its own
        // transfer counted.
        --inFlight;
        Deliver(std::move(state));
      }
      // Waits for network activity, at most 1000 ms when idle and 100 ms with active transfers.
      // Send and Shutdown cut the wait short by waking it; Cancel() does not, so the shorter wait
      // gives libcurl regular turns to call OnProgress.
      curl_multi_poll(multi, nullptr, 0, active.empty() ? 1000 : 100, nullptr);
    }
    // Reached only on shutdown: transfers still running are detached from the multi handle and
    // delivered as cancelled.
    for (auto& state : active) {
      curl_multi_remove_handle(multi, state->easy);
      state->response.error = "cancelled";
      state->response.cancelled = true;
      --inFlight;
      Deliver(std::move(state));
    }
    active.clear();
  }
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {
  GlobalInit();
  impl_->multi = curl_multi_init();
  // Started last, because Run uses the multi handle from its first pass.
  impl_->worker = std::thread([this] { impl_->Run(); });
}

HttpClient::~HttpClient() {
  // The worker must be joined before the multi handle it uses is freed.
  Shutdown();
  if (impl_->multi) curl_multi_cleanup(impl_->multi);
}

HttpClient& HttpClient::Shared() {
  static HttpClient* client = new HttpClient();  // lives for the process
  return *client;
}

std::shared_ptr<HttpTransfer> HttpClient::Send(HttpRequest request, Completion done, BodySink sink) {
  auto state = std::make_unique<TransferState>();
  state->request = std::move(request);
  state->completion = std::move(done);
  state->sink = std::move(sink);
  state->progress = std::make_shared<HttpTransfer>();
  // A copy for the caller, taken before state is moved away.
  auto progress = state->progress;
  if (!state->Configure()) {
    state->response.error = "could not create transfer";
    Impl::Deliver(std::move(state));
    return progress;
  }
  {
    std::lock_guard lock(impl_->mutex);
    // A request sent after Shutdown is still answered: its completion is posted as cancelled.
    if (impl_->stopping) {
      state->response.error = "cancelled";
      state->response.cancelled = true;
      Impl::Deliver(std::move(state));
      return progress;
    }
    // Counted before the worker can take the transfer, so its decrement cannot come first.
    ++impl_->inFlight;
    impl_->incoming.push_back(std::move(state));
  }
  curl_multi_wakeup(impl_->multi);
  return progress;
}

void HttpClient::Shutdown() {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopped) return;
    impl_->stopping = true;
    impl_->stopped = true;
  }
  curl_multi_wakeup(impl_->multi);
  // When the join returns, every remaining transfer has been posted, but the completions still
  // wait for the main thread to run its queue.
  if (impl_->worker.joinable()) impl_->worker.join();
}

std::size_t HttpClient::inFlight() const { return impl_->inFlight.load(); }

}  // namespace engine::web
