/*
 * Turns the command line into HostOptions and hands them to RunHost, whose result becomes the exit
 * status. With --lua-api-docs it writes the documents and exits without starting the host.
 */
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>

#include "apps/vorlan-host/host_app.h"
#include "apps/vorlan-host/lua_api_docs.h"

int main(int argc, char** argv) {
  vorlan::HostOptions options;
  CLI::App app{"vorlan-host: runs the game from its boot scene"};
  // Text options are parsed into local strings and copied into options after parsing; one that was
  // not given stays empty.
  std::string config;
  std::string dataDir, appDataDir, resourcesDir, logFile;
  app.add_option("--config", config,
                 "configuration file (TOML); without it ./vorlan.toml, else the built-in development defaults");
  app.add_option("--data-dir", dataDir, "writable data directory (overrides paths.writable)");
  app.add_option("--app-data", appDataDir, "application data directory (overrides paths.app_data)");
  app.add_option("--resources", resourcesDir, "built-in resources directory (overrides paths.resources)");
  app.add_option("--frames", options.frames, "stop after N frames (0: run until the game exits)");
  // A window by default when a display is there (DISPLAY or WAYLAND_DISPLAY set and not empty).
  auto set = [](const char* name) { const char* v = std::getenv(name); return v && *v; };
  // This has to run before parsing, because the flag below overwrites the value only when it is
  // given. With DISPLAY=":0" the default is false, so a window opens; with both variables unset or
  // empty it is true.
  options.headless = !(set("DISPLAY") || set("WAYLAND_DISPLAY"));
  // The exclamation mark makes --windowed store false in the same variable, so both names steer
  // one setting.
  app.add_flag("--headless,!--windowed", options.headless,
               "run without a window (--windowed: an SDL window; the default when DISPLAY or WAYLAND_DISPLAY is set)");
  std::string screenshot;
  app.add_option("--screenshot", screenshot, "write a frame as PNG to this file (the last frame before the game quits, or --screenshot-frame)");
  app.add_option("--screenshot-frame", options.screenshotFrame, "the frame --screenshot writes, counted from 1 (0: the last)");
  app.add_option("--log-file", logFile, "also write the log to this file");
  std::string runScript;
  app.add_option("--run", runScript, "after the hand-over, run this Lua file in the game's environment (exit 0 when it returns, 1 when it raises)");
  // capture_default_str copies the current value into the help text, so the default has to be in
  // options by now. The check rejects negative numbers during parsing.
  app.add_option("--run-timeout", options.runTimeoutSeconds, "seconds of wall time the --run script may run without yielding before it is stopped with status 1 (0: no limit)")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  app.add_option("--auto-retry", options.autoRetry,
                 "at the network error or force-restart window, press retry/restart up to N times before stopping");
  app.add_option("--boot-timeout", options.bootTimeoutSeconds,
                 "seconds of wall time a headless host may boot without handing over to Lua before it stops with status 6 (0: no limit)")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  app.add_flag("--unthrottled", options.unthrottled, "do not pace frames to the target frame rate");
  app.add_option("--boot-scene", options.bootScene, "built-in scene to start from")->capture_default_str();
  std::string apiDocsDir;
  app.add_option("--lua-api-docs", apiDocsDir,
                 "write DIR/lua-api.md and DIR/lua/vorlan.d.lua from the Lua registration list, then exit");
  app.footer(vorlan::HostStatusHelp());
  // The macro returns from main by itself on a parse error or after --help, so the code below sees
  // only parsed input.
  CLI11_PARSE(app, argc, argv);
  // Handled before the remaining options are copied, since this mode does not use them. A failure
  // prints its reason to stderr and exits with 1.
  if (!apiDocsDir.empty()) {
    std::string error;
    if (!vorlan::WriteLuaApiDocs(apiDocsDir, &error)) {
      std::fprintf(stderr, "vorlan-host: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  options.configFile = config;
  options.dataDir = dataDir;
  options.appDataDir = appDataDir;
  options.resourcesDir = resourcesDir;
  options.runScript = runScript;
  options.logFile = logFile;
  options.screenshot = screenshot;
  return vorlan::RunHost(options);
}
