#pragma once
// Settings fixed when the application is built, the hotfix folder cache kept in the preferences
// store, and the client header sent with server requests. Main thread only.
#include <string>
#include <string_view>

class ProjectConfig {
 public:
  static std::string CLIENT_INPACK_VERSION();
  // The running Lua code's version; the package version while none was set (or it is empty).
  static std::string CLIENT_CODE_VERSION();
  static void SetCLIENT_CODE_VERSION(std::string_view version);

  static inline std::string RemoteHotfixFolderKey = "RemoteHotfixFolder";
  static inline std::string UserIdForHostKey = "UserIdForHost";
  static inline std::string BUILD_TIME;  // "Sat, 30 Dec 2023 13:23:57 GMT"
  static inline std::string COMMIT_SHA;  // "editor" unless the build sets a revision

  // The hotfix folder to use; a cache written by another package version is replaced.
  static std::string REMOTE_HOTFIX_FOLDER();
  // Writes "<package version>#<folder>#<user id>" and saves the preferences store.
  static void SetREMOTE_HOTFIX_FOLDER(std::string_view folder);

  static bool IS_TEST_MODE();
  static void SetTestMode(bool testMode);  // set once at start from the configuration
  static bool IS_LOG_ENABLED();
  static std::string NET_CLIENT_HEADER_KEY() { return "Vorlan-Client"; }

  static bool IsAbroadVersion();
  // True when first's major.minor.patch is strictly greater than second's.
  static bool IsVersionNewerThan(std::string_view first, std::string_view second);
  static std::string GenerateClientHeader(std::string_view versionStr);
  static bool IsEncryptedProject() { return false; }

  // Fills BUILD_TIME and COMMIT_SHA from the build (called once at start).
  static void InitBuildInfo();

 private:
  static inline std::string _codeVersion;
  static inline bool testMode_ = false;
};
