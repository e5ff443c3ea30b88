// vorlan-devserver: the game's servers for development and tests, on 127.0.0.1.
// Each part mounts its routes on the one HTTP server (a Mount* function per part).
#include <httplib.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/vorlan-devserver/api_server.h"
#include "apps/vorlan-devserver/cdn_server.h"
#include "apps/vorlan-devserver/connection_settings.h"
#include "apps/vorlan-devserver/file_store.h"
#include "apps/vorlan-devserver/sandbox_events.h"
#include "apps/vorlan-devserver/udp_endpoint.h"
#include "host/common/config.h"

namespace {

// CLI11 writes into these fields through references, so the object must outlive parsing. The
// defaults stand for flags not given: 0 lets the system pick a port, and an empty configFile means
// a default Config.
struct Options {
  std::string root = ".";
  int port = 0;
  int udpPort = 0;
  std::string configFile;
  std::vector<std::string> failFlags, delayFlags, cutFlags, corruptFlags;
  int throttle = 0;
};

// The vector options collect repeated flags, so "--fail /a:1 --fail /b:2" leaves two specs. Their
// syntax is checked later, in MountCdnPart; a missing root directory or a negative throttle
// already fails during parsing.
void AddCdnFlags(CLI::App& app, Options& options) {
  app.add_option("--root", options.root, "directory tree served as the CDN")->check(CLI::ExistingDirectory);
  app.add_option("--fail", options.failFlags, "PATH:N  the first N requests of PATH answer 503");
  app.add_option("--delay-ms", options.delayFlags, "PATH:MS  delay every request of PATH");
  app.add_option("--cut", options.cutFlags, "PATH:N  cut the next N bodies of PATH midway (-1: all)");
  app.add_option("--corrupt", options.corruptFlags, "PATH:N  flip a byte of the next N bodies (-1: all)");
  app.add_option("--throttle", options.throttle, "BYTES_PER_SEC  send every CDN response body at this rate at most")
      ->check(CLI::NonNegativeNumber);
}

// Builds the CDN state from the command line and mounts it. False means a malformed fault flag, in
// which case nothing has been mounted. Needs the current Config to be set, since the log limit is
// read from there.
bool MountCdnPart(httplib::Server& server, const Options& options) {
  auto state = std::make_shared<vorlan::devserver::CdnState>(options.root);
  using vorlan::devserver::FaultFlags;
  // Pairs each flag list with the field it fills, so one loop handles all four kinds: "--cut
  // /a.bundle:-1" goes through the cut pointer. A new fault flag needs a row here and an option in
  // AddCdnFlags.
  const std::pair<const std::vector<std::string>*, int FaultFlags::*> flags[] = {
      {&options.failFlags, &FaultFlags::failFirst},
      {&options.delayFlags, &FaultFlags::delayMs},
      {&options.cutFlags, &FaultFlags::cut},
      {&options.corruptFlags, &FaultFlags::corrupt}};
  for (const auto& [specs, field] : flags)
    for (const auto& spec : *specs)
      if (!state->SetFaultFromFlag(spec, field)) {
        std::cerr << "vorlan-devserver: malformed fault flag " << spec << "\n";
        return false;
      }
  state->SetDefaultThrottle(options.throttle);
  // Raised to at least 1 while still signed, because a negative value cast to size_t would become
  // an enormous limit.
  state->SetLogLimit(static_cast<std::size_t>(
      std::max<std::int64_t>(1, vorlan::Config::Current().GetInt("net.devserver.request_log_max", 1000))));
  vorlan::devserver::MountCdn(server, state);
  return true;
}

// No file name is a valid case and gives a default Config; nullopt means only that loading failed,
// and the reason has then been printed.
std::optional<vorlan::Config> LoadConfig(const std::string& file) {
  if (file.empty()) return vorlan::Config();
  std::string error;
  auto config = vorlan::Config::LoadFile(file, &error);
  if (!config) std::cerr << "vorlan-devserver: " << error << "\n";
  return config;
}

}  // namespace

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char** argv) {
  CLI::App app{"vorlan development server (loopback only)"};
  Options options;
  app.add_option("--port", options.port, "HTTP port; 0 picks a free one and prints http_port=N");
  app.add_option("--udp-port", options.udpPort, "UDP port of the API endpoint; 0 picks a free one and prints udp_port=N");
  app.add_option("--config", options.configFile, "vorlan.toml with the deployment settings");
  bool exitWithParent = false;
  app.add_flag("--exit-with-parent", exitWithParent, "stop when the process that started this one ends (tests)");
  AddCdnFlags(app, options);
  // This macro returns from main by itself on --help or a bad option, so nothing below runs in
  // those cases.
  CLI11_PARSE(app, argc, argv);
  if (exitWithParent) {
    // A test that dies without stopping its server must not leave it running (and holding the
    // test runner's output pipe open).
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal covers only a parent that ends after prctl. If it ended between the two
    // getppid calls, the process has been given a new parent, the ids differ, and the server quits
    // here instead of waiting for a signal that will not come.
    if (::getppid() != parent) return 0;
  }

  auto config = LoadConfig(options.configFile);
  if (!config) return 2;
  // Must come before MountCdnPart, which reads Config::Current() rather than taking the config as
  // an argument.
  vorlan::Config::SetCurrent(*config);

  vorlan::devserver::HttpServer server;
  vorlan::devserver::UseElasticWorkers(server);  // a slow path never holds up the others
  vorlan::devserver::ApplyConnectionSettings(server, vorlan::devserver::ReadConnectionSettings(*config));
  // Specific parts first; the CDN tree answers every other path.
  std::string udpError;
  // The returned endpoint stays in this local until main ends, and its port is printed below.
  auto udp = vorlan::devserver::MountApiAndUdp(server, *config, options.udpPort, &udpError);
  if (!udp) {
    std::cerr << "vorlan-devserver: " << udpError << "\n";
    return 1;
  }
  vorlan::devserver::MountSandboxEvents(
      server, std::make_shared<vorlan::devserver::SandboxEvents>(static_cast<std::size_t>(
                  std::max<std::int64_t>(1, config->GetInt("net.devserver.sandbox_events_max", 1000)))));
  // The limits are 64 MiB for one file and 512 MiB for the whole store.
  vorlan::devserver::MountFileStore(server, std::make_shared<vorlan::devserver::FileStore>(64u << 20, 512u << 20));
  if (!MountCdnPart(server, options)) return 2;

  const char* host = "127.0.0.1";
  int port = options.port;
  // Both ways of binding end in one check: bind_to_any_port returns the chosen port or a negative
  // value, and a failed fixed bind is turned into -1.
  if (port == 0) {
    port = server.bind_to_any_port(host);
  } else if (!server.bind_to_port(host, port)) {
    port = -1;
  }
  if (port <= 0) {
    std::cerr << "vorlan-devserver: cannot bind " << host << ":" << options.port << "\n";
    return 1;
  }
  if (!server.WidenListenBacklog()) std::cerr << "vorlan-devserver: listen backlog stays at 5\n";
  std::printf("http_port=%d\n", port);
  std::printf("udp_port=%d\n", udp->Port());
  // The next call blocks while the server runs, and stdout is fully buffered when it is a pipe.
  // Without the flush, a test reading the port lines would wait for them.
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
