#pragma once
// Device, system and store questions of the host and of Lua. The base class answers as a
// platform without a native bridge (desktop); PlatformInterfaceAndroid answers through the
// Java plug-in. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tarrow {

namespace Java {
class Bridge;
}

enum class Channels : std::int32_t { GooglePlay = 60, IOSGlobal = 61, Official = 100, Amazon = 501 };

class PlatformInterface {
 public:
  virtual ~PlatformInterface() = default;

  // The single instance, created on first access (the desktop answers unless one was installed).
  static PlatformInterface& Instance();
  // Replaces the instance (the Android start-up and tests install theirs); null restores the default.
  static void SetInstance(std::unique_ptr<PlatformInterface> instance);

  virtual bool IsSystemIOS();
  virtual bool IsSystemAndroid();
  virtual std::int32_t GetChannel();
  virtual std::string GetLocale();
  virtual std::string GetCountry();
  virtual std::string GenerateUUID();
  virtual std::string GetMCC();
  virtual std::string GetMNC();
  virtual std::string GetVendorID();
  virtual std::string GetAndroidDeviceID();
  virtual std::string GetVendorIDFromKeychain();
  virtual std::string GetIMEI();
  virtual std::string GetDeviceModel();
  virtual std::string GetOSName();
  virtual std::string GetOSVersion();
  virtual std::string GetPackageName();
  virtual std::string GetAdvertisingIdentifier();
  virtual std::string GetMacAddress();
  virtual bool HasNotch();
  virtual std::string GetCurrentLanguage();
  virtual std::string GetStringFromClipboard();
  virtual void SetString2Clipboard(const std::string& text);
  virtual std::string GetFcmToken();
  virtual std::string GetDeeplinkUri();
  virtual void OpenAppSettings();
  virtual bool IsAppInstalled(const std::string& target);
  virtual std::int64_t GetMemoryUsed();
  virtual std::int64_t GetRemainingDiskSpaceInBytes();
  virtual std::int64_t GetTotalDiskSpaceInBytes();
  virtual std::int64_t GetAppDataSize();
  virtual void LaunchReviewFLow();
  virtual bool GetLogFlag();
  virtual void RequestATTPermission(const std::function<void(std::int32_t)>& callback);
  virtual std::int32_t GetATTStatus();
  virtual bool IsPcEmulator();
  virtual void PopupAppUpdate(const std::string& appid, const std::string& lrid);
  virtual void OpenStorePageInApp(const std::string& appId);
  virtual void OpenPromotionApp(const std::string& promotionData);
  virtual std::string GetLocalIP();

 protected:
  // Channel rule of package names: ".amazon" 501, ".offical" 100, else 60.
  static std::int32_t ChannelOfPackage(const std::string& packageName);
  // The last IPv4 address other than 127.0.0.1 in the given order, logging each one.
  static std::string PickLocalIP(const std::vector<std::string>& ipv4Addresses);

 private:
  std::string clipboard_;
};

class PlatformInterfaceAndroid : public PlatformInterface {
 public:
  explicit PlatformInterfaceAndroid(Java::Bridge& bridge);

  bool IsSystemAndroid() override { return true; }
  std::int32_t GetChannel() override;
  std::string GetLocale() override;
  std::string GetCountry() override;
  std::string GetMCC() override;
  std::string GetMNC() override;
  std::string GetOSName() override { return "Android"; }
  std::string GetOSVersion() override;
  std::string GetPackageName() override;
  std::string GetAdvertisingIdentifier() override;
  std::string GetMacAddress() override;
  bool HasNotch() override;
  std::string GetCurrentLanguage() override;
  std::string GetFcmToken() override;
  std::string GetDeeplinkUri() override;
  void OpenAppSettings() override;
  bool IsAppInstalled(const std::string& target) override;
  std::int64_t GetMemoryUsed() override;
  std::int64_t GetRemainingDiskSpaceInBytes() override;
  std::int64_t GetTotalDiskSpaceInBytes() override;
  std::int64_t GetAppDataSize() override;
  void LaunchReviewFLow() override;
  bool GetLogFlag() override;
  bool IsPcEmulator() override;

 private:
  Java::Bridge& bridge_;
  int flag = 0;  // log flag cache: 0 not read, 1 on, -1 off
  std::int32_t _channel = -1;
};

}  // namespace Tarrow
