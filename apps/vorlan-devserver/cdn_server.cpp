/*
 * Serves files below a root directory and spoils the delivery on request, so that a downloader can
 * be tried against failures, delays, cut connections, corrupt bytes and slow lines. Control routes
 * fill the fault table in CdnState; each file request is logged, takes its share of the matching
 * fault through Consume, and is then answered by ServeFile accordingly. One mutex guards the
 * table, the log and their limits, and it is released before any sleeping or file reading.
 */
#include "apps/vorlan-devserver/cdn_server.h"

#include <httplib.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

namespace vorlan::devserver {
namespace fs = std::filesystem;

// Replaces the whole entry, leftover counts included, whereas SetFaultFromFlag changes one field
// and leaves the others.
void CdnState::SetFaults(const std::string& path, const FaultFlags& flags) {
  std::lock_guard lock(mutex_);
  faults_[path] = flags;
}

bool CdnState::SetFaultFromFlag(const std::string& spec, int FaultFlags::*field) {
  // The last colon splits the text, so the path may hold colons itself: "/a:b.bin:3" gives the
  // path "/a:b.bin" and the value 3. A missing colon or an empty path is refused.
  const auto colon = spec.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  try {
    // Parsed before the table is touched, because operator[] creates the entry; a bad number
    // throws here and leaves none behind.
    const int value = std::stoi(spec.substr(colon + 1));
    std::lock_guard lock(mutex_);
    faults_[spec.substr(0, colon)].*field = value;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void CdnState::SetDefaultThrottle(int bytesPerSecond) {
  std::lock_guard lock(mutex_);
  defaultThrottle_ = bytesPerSecond > 0 ? bytesPerSecond : 0;
}

// The default throttle and the log limit outlast a reset.
void CdnState::Reset() {
  std::lock_guard lock(mutex_);
  faults_.clear();
  log_.clear();
}

// Works out what one request gets and takes it off the stored counts. In the result, failFirst,
// cut and corrupt are mere marks of 1, not counts. A negative cut or corrupt never runs out, while
// failFirst acts only when positive. The counts of a pattern are shared by all paths that fall to
// it.
FaultFlags CdnState::Consume(const std::string& path) {
  std::lock_guard lock(mutex_);
  // The exact path wins; otherwise the longest prefix pattern ("/a/*", "*") that matches.
  FaultFlags* flags = nullptr;
  if (auto it = faults_.find(path); it != faults_.end()) {
    flags = &it->second;
  } else {
    std::size_t best = 0;
    for (auto& [pattern, f] : faults_) {
      if (pattern.empty() || pattern.back() != '*') continue;
      const std::size_t prefix = pattern.size() - 1;
      if (path.compare(0, prefix, pattern, 0, prefix) == 0 && (!flags || prefix >= best)) {
        flags = &f;
        best = prefix;
      }
    }
  }
  if (!flags) {
    FaultFlags taken;
    taken.throttle = defaultThrottle_;
    return taken;
  }
  FaultFlags taken;
  taken.delayMs = flags->delayMs;
  // An entry without a throttle of its own falls back to the default rather than lifting it.
  taken.throttle = flags->throttle > 0 ? flags->throttle : defaultThrottle_;
  if (flags->failFirst > 0) {
    taken.failFirst = 1;
    --flags->failFirst;
    return taken;  // a failed request uses up nothing else
  }
  if (flags->cut != 0) {
    taken.cut = 1;
    if (flags->cut > 0) --flags->cut;
  }
  if (flags->corrupt != 0) {
    taken.corrupt = 1;
    if (flags->corrupt > 0) --flags->corrupt;
  }
  return taken;
}

void CdnState::SetLogLimit(std::size_t maxEntries) {
  std::lock_guard lock(mutex_);
  logLimit_ = std::max<std::size_t>(1, maxEntries);
  while (log_.size() > logLimit_) log_.pop_front();
}

void CdnState::Log(LoggedRequest request) {
  std::lock_guard lock(mutex_);
  log_.push_back(std::move(request));
  while (log_.size() > logLimit_) log_.pop_front();
}

std::string CdnState::RequestLogJson() const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  std::lock_guard lock(mutex_);
  writer.StartArray();
  for (const auto& r : log_) {
    writer.StartObject();
    writer.Key("method");
    writer.String(r.method.c_str());
    writer.Key("path");
    writer.String(r.path.c_str());
    writer.Key("headers");
    writer.StartObject();
    for (const auto& [name, value] : r.headers) {
      writer.Key(name.c_str());
      writer.String(value.c_str());
    }
    writer.EndObject();
    writer.EndObject();
  }
  writer.EndArray();
  return buffer.GetString();
}

namespace {

int IntParam(const httplib::Request& req, const char* name, int fallback) {
  if (!req.has_param(name)) return fallback;
  try {
    return std::stoi(req.get_param_value(name));
  } catch (const std::exception&) {
    return fallback;
  }
}

// The file under root for a request path, or nothing when the path leaves the root.
std::optional<fs::path> Resolve(const fs::path& root, const std::string& requestPath) {
  // relative_path drops the leading slash; joining an absolute path to root would discard root
  // altogether.
  fs::path relative = fs::path(requestPath).relative_path();
  for (const auto& part : relative)
    if (part == ".." ) return std::nullopt;
  fs::path full = root / relative;
  // With an error_code a missing file gives false instead of an exception, so missing files and
  // directories both end as 404.
  std::error_code ec;
  if (!fs::is_regular_file(full, ec)) return std::nullopt;
  return full;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void ServeFile(CdnState& state, const httplib::Request& req, httplib::Response& res) {
  LoggedRequest logged{req.method, req.path, {}};
  for (const auto& [name, value] : req.headers) logged.headers[name] = value;
  // Logged before the fault and the lookup, so injected failures and 404 answers appear in the log
  // too.
  state.Log(std::move(logged));

  const FaultFlags faults = state.Consume(req.path);
  if (faults.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(faults.delayMs));
  if (faults.failFirst > 0) {
    res.status = 503;
    res.set_content("injected failure", "text/plain");
    return;
  }
  const auto file = Resolve(state.root(), req.path);
  if (!file) {
    res.status = 404;
    res.set_content("not found", "text/plain");
    return;
  }
  std::ifstream in(*file, std::ios::binary);
  auto body = std::make_shared<std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Flips all bits of the middle byte, index 5 in a body of 10. The length stays the same, so only
  // a check of the content notices it.
  if (faults.corrupt && !body->empty()) (*body)[body->size() / 2] ^= static_cast<char>(0xFF);
  // ".json" goes out as application/json, which the server compresses when the client asks
  // for gzip; everything else is served as it is.
  const std::string type = EndsWith(req.path, ".json") ? "application/json" : "application/octet-stream";
  if (faults.cut) {
    const std::size_t half = body->size() / 2;
    // Announces the full size but sends only the first half, 5 bytes of 10. This branch comes
    // before the throttle, so a cut response is not slowed down.
    res.set_content_provider(body->size(), type, [body, half](std::size_t offset, std::size_t, httplib::DataSink& sink) {
      if (offset < half) sink.write(body->data() + offset, half - offset);
      return false;  // drop the connection midway
    });
    return;
  }
  if (faults.throttle > 0) {
    // Slices of a twentieth of a second's share, each sent when the clock allows it.
    const std::size_t slice = std::max<std::size_t>(1, static_cast<std::size_t>(faults.throttle) / 20);
    const double rate = faults.throttle;
    const auto start = std::chrono::steady_clock::now();
    // Due times follow from the total sent since start, so a late wake-up is caught up instead of
    // adding to the delay. At 200000 bytes a second a slice is 10000 bytes, the first due after
    // 0.05 seconds and the second after 0.1. The total is kept apart from offset, which begins
    // above zero for a range request.
    auto sent = std::make_shared<std::size_t>(0);
    res.set_content_provider(body->size(), type,
                             [body, slice, rate, start, sent](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               const std::size_t n = std::min(slice, length);
                               const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                            std::chrono::duration<double>((*sent + n) / rate));
                               std::this_thread::sleep_until(due);
                               *sent += n;
                               return sink.write(body->data() + offset, n);
                             });
    return;
  }
  res.set_content(*body, type);
}

}  // namespace

void MountCdn(httplib::Server& server, std::shared_ptr<CdnState> state) {
  server.Post("/_control/fault", [state](const httplib::Request& req, httplib::Response& res) {
    if (!req.has_param("path")) {
      res.status = 400;
      res.set_content("path missing", "text/plain");
      return;
    }
    // Parameters left out become 0 and the entry is replaced as a whole, so posting only a path
    // clears the faults stored under it.
    FaultFlags flags;
    flags.failFirst = IntParam(req, "fail", 0);
    flags.delayMs = IntParam(req, "delay_ms", 0);
    flags.cut = IntParam(req, "cut", 0);
    flags.corrupt = IntParam(req, "corrupt", 0);
    flags.throttle = IntParam(req, "throttle", 0);
    state->SetFaults(req.get_param_value("path"), flags);
    res.set_content("ok", "text/plain");
  });
  server.Post("/_control/reset", [state](const httplib::Request&, httplib::Response& res) {
    state->Reset();
    res.set_content("ok", "text/plain");
  });
  server.Get("/_control/requests", [state](const httplib::Request&, httplib::Response& res) {
    res.set_content(state->RequestLogJson(), "application/json");
  });
  // The server tries GET routes in the order they were added, so this pattern must come last; a
  // GET route added to the same server afterwards would not be reached.
  server.Get(R"(/.*)", [state](const httplib::Request& req, httplib::Response& res) { ServeFile(*state, req, res); });
}

}  // namespace vorlan::devserver
