/*
 * Answers questions about the device, app and store through one replaceable object. Callers get it
 * from Instance and reach the answer by virtual dispatch: the base class returns fixed values,
 * engine queries or its own state, while the Android class forwards to the Java bridge it was
 * built with. Whatever Android does not override, such as the UUID, the clipboard text and the
 * local IP, runs the base code there too. An Android object has to be installed with SetInstance
 * before callers ask, since Instance otherwise creates the base class.
 */
#include "host/platform/platform_interface.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/system_info.h"
#include "host/platform/java_bridge.h"

namespace Tarrow {
namespace {
// Owns the instance. A function-local static is built on first use, so code running during static
// initialisation can reach it too.
std::unique_ptr<PlatformInterface>& Slot() {
  static std::unique_ptr<PlatformInterface> instance;
  return instance;
}

bool EndsWith(const std::string& s, std::string_view suffix) {
  // The size test has to come first: the subtraction is unsigned and would wrap for a string
  // shorter than the suffix.
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Accepts only the word "true", ignoring case and surrounding white space: " True " gives true,
// while "1" and "yes" give false. The value is taken by copy because it is edited in place.
bool ParseBooleanTrue(std::string value) {
  auto trim = [](unsigned char c) { return std::isspace(c) != 0; };
  value.erase(value.begin(), std::find_if_not(value.begin(), value.end(), trim));
  // base() of the reverse iterator points just past the last character that is not a space, so the
  // erase removes only the tail. For text of spaces alone the line above has already emptied the
  // string and this erases nothing.
  value.erase(std::find_if_not(value.rbegin(), value.rend(), trim).base(), value.end());
  std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::tolower(c); });
  return value == "true";
}
}  // namespace

PlatformInterface& PlatformInterface::Instance() {
  if (!Slot()) Slot() = std::make_unique<PlatformInterface>();
  return *Slot();
}

// Destroys the previous object, so a reference obtained from Instance earlier must not be used
// after this call.
void PlatformInterface::SetInstance(std::unique_ptr<PlatformInterface> instance) { Slot() = std::move(instance); }

// Matching is exact and case-sensitive, and any other name, the empty one included, falls through
// to GooglePlay. The suffixes are compared as spelled here, so changing a letter changes the
// channel of existing packages.
std::int32_t PlatformInterface::ChannelOfPackage(const std::string& packageName) {
  if (EndsWith(packageName, ".amazon")) return static_cast<std::int32_t>(Channels::Amazon);
  if (EndsWith(packageName, ".offical")) return static_cast<std::int32_t>(Channels::Official);
  return static_cast<std::int32_t>(Channels::GooglePlay);
}

bool PlatformInterface::IsSystemIOS() { return false; }
bool PlatformInterface::IsSystemAndroid() { return false; }
std::int32_t PlatformInterface::GetChannel() { return static_cast<std::int32_t>(Channels::GooglePlay); }
std::string PlatformInterface::GetLocale() { return "zh_CN"; }
std::string PlatformInterface::GetCountry() { return "CN"; }

// Builds a random (version 4) UUID in lower-case hex: 16 bytes from a generator seeded with two
// random_device draws, each byte being the low 8 bits of one output.
std::string PlatformInterface::GenerateUUID() {
  std::random_device rd;
  std::mt19937_64 gen((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
  unsigned char b[16];
  for (auto& x : b) x = static_cast<unsigned char>(gen());
  // The high half of byte 6 holds the version, 4, and the top two bits of byte 8 hold the variant,
  // binary 10. For example 0xAB becomes 0x4B in byte 6, and 0xFF becomes 0xBF in byte 8.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    // Dashes go before bytes 4, 6, 8 and 10, which gives the 8-4-4-4-12 digit groups, 36
    // characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(hex[b[i] >> 4]);
    out.push_back(hex[b[i] & 15]);
  }
  return out;
}

std::string PlatformInterface::GetMCC() { return ""; }
std::string PlatformInterface::GetMNC() { return ""; }
std::string PlatformInterface::GetVendorID() { return engine::Application::deviceUniqueIdentifier(); }
std::string PlatformInterface::GetAndroidDeviceID() { return engine::Application::deviceUniqueIdentifier(); }
std::string PlatformInterface::GetVendorIDFromKeychain() { return ""; }
std::string PlatformInterface::GetIMEI() { return ""; }
std::string PlatformInterface::GetDeviceModel() { return engine::Application::deviceModel(); }
std::string PlatformInterface::GetOSName() { return engine::Application::operatingSystem(); }
std::string PlatformInterface::GetOSVersion() { return engine::Application::operatingSystem(); }
std::string PlatformInterface::GetPackageName() { return engine::Application::identifier(); }
std::string PlatformInterface::GetAdvertisingIdentifier() { return ""; }
std::string PlatformInterface::GetMacAddress() { return ""; }
bool PlatformInterface::HasNotch() { return false; }
std::string PlatformInterface::GetCurrentLanguage() { return "zh_CN"; }
std::string PlatformInterface::GetStringFromClipboard() { return clipboard_; }
// The text lives in this object and not in the system clipboard, so it is gone once SetInstance
// replaces the object.
void PlatformInterface::SetString2Clipboard(const std::string& text) { clipboard_ = text; }
std::string PlatformInterface::GetFcmToken() { return ""; }
std::string PlatformInterface::GetDeeplinkUri() { return ""; }
void PlatformInterface::OpenAppSettings() {}
bool PlatformInterface::IsAppInstalled(const std::string&) { return false; }
std::int64_t PlatformInterface::GetMemoryUsed() { return engine::ProcessMemory::ResidentBytes(); }
// The base class measures nothing, so 0 from the three disk and data sizes does not mean a full
// disk or an empty app.
std::int64_t PlatformInterface::GetRemainingDiskSpaceInBytes() { return 0; }
std::int64_t PlatformInterface::GetTotalDiskSpaceInBytes() { return 0; }
std::int64_t PlatformInterface::GetAppDataSize() { return 0; }
void PlatformInterface::LaunchReviewFLow() {}
bool PlatformInterface::GetLogFlag() { return true; }
void PlatformInterface::RequestATTPermission(const std::function<void(std::int32_t)>& callback) {
  // The callback runs before this method returns, so the caller must have its state ready
  // beforehand. An empty function is allowed.
  if (callback) callback(1);
}
std::int32_t PlatformInterface::GetATTStatus() { return 3; }
bool PlatformInterface::IsPcEmulator() { return true; }
void PlatformInterface::PopupAppUpdate(const std::string&, const std::string&) {}
void PlatformInterface::OpenStorePageInApp(const std::string&) {}
void PlatformInterface::OpenPromotionApp(const std::string&) {}

std::string PlatformInterface::PickLocalIP(const std::vector<std::string>& ipv4Addresses) {
  std::string found;
  for (const auto& ip : ipv4Addresses) {
    if (ip != "127.0.0.1") found = ip;
    engine::Log::Info("GetLocalIP:" + found);
  }
  return found;
}

// Collects the IPv4 addresses in the order the system lists the interfaces and lets PickLocalIP
// choose. If getifaddrs fails the list is empty and so is the result.
std::string PlatformInterface::GetLocalIP() {
  std::vector<std::string> addresses;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* it = list; it; it = it->ifa_next) {
      // An interface may have no address at all, so the null test must precede the family test.
      // The cast to sockaddr_in below is valid only for AF_INET.
      if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
      char text[INET_ADDRSTRLEN] = {};
      auto* in = reinterpret_cast<sockaddr_in*>(it->ifa_addr);
      if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) addresses.emplace_back(text);
    }
    // The addresses were copied out as strings, so the system's list can be released before they
    // are used.
    freeifaddrs(list);
  }
  return PickLocalIP(addresses);
}

// ---- Android ----

PlatformInterfaceAndroid::PlatformInterfaceAndroid(Java::Bridge& bridge) : bridge_(bridge) {}

// The package name comes from the bridge on each call, and the inherited suffix rule turns it into
// a channel.
std::int32_t PlatformInterfaceAndroid::GetChannel() { return ChannelOfPackage(GetPackageName()); }
std::string PlatformInterfaceAndroid::GetLocale() { return bridge_.platform().getLocale(); }
std::string PlatformInterfaceAndroid::GetCountry() { return bridge_.platform().getCountry(); }
std::string PlatformInterfaceAndroid::GetMCC() { return bridge_.platform().getMCC(); }
std::string PlatformInterfaceAndroid::GetMNC() { return bridge_.platform().getMNC(); }
std::string PlatformInterfaceAndroid::GetOSVersion() { return bridge_.platform().getOSVersion(); }
std::string PlatformInterfaceAndroid::GetPackageName() { return bridge_.activity().packageName(); }
std::string PlatformInterfaceAndroid::GetAdvertisingIdentifier() { return bridge_.platform().getGoogleAdid(); }
std::string PlatformInterfaceAndroid::GetMacAddress() { return bridge_.platform().getMA(); }
bool PlatformInterfaceAndroid::HasNotch() { return bridge_.platform().hasNotch(); }
std::string PlatformInterfaceAndroid::GetCurrentLanguage() { return bridge_.platform().getLanguage(); }
std::string PlatformInterfaceAndroid::GetFcmToken() { return bridge_.platform().getFcmToken(); }
std::string PlatformInterfaceAndroid::GetDeeplinkUri() { return bridge_.activity().intentDataString(); }
void PlatformInterfaceAndroid::OpenAppSettings() { bridge_.platform().openAppSettings(); }
bool PlatformInterfaceAndroid::IsAppInstalled(const std::string& t) { return bridge_.platform().isAppInstalled(t); }
std::int64_t PlatformInterfaceAndroid::GetMemoryUsed() { return bridge_.platform().getMemoryUsed(); }
std::int64_t PlatformInterfaceAndroid::GetRemainingDiskSpaceInBytes() {
  return bridge_.platform().getRemainingDiskSpaceInBytes();
}
std::int64_t PlatformInterfaceAndroid::GetTotalDiskSpaceInBytes() {
  return bridge_.platform().getTotalDiskSpaceInBytes();
}
std::int64_t PlatformInterfaceAndroid::GetAppDataSize() { return bridge_.platform().getAppDataSize(); }
void PlatformInterfaceAndroid::LaunchReviewFLow() { bridge_.platform().launchReviewFLow(); }
bool PlatformInterfaceAndroid::IsPcEmulator() { return bridge_.platform().IsPcEmulator(); }

bool PlatformInterfaceAndroid::GetLogFlag() {
  if (flag == 0) {
    // Marks the flag as read and off before asking the bridge, so a missing value, or a call that
    // throws, leaves logging off and is not tried again by this object. Only a value that parses
    // as true changes it to 1.
    flag = -1;
    std::string value = bridge_.platform().getMetaValue("dorvik.log.enable");
    if (!value.empty() && ParseBooleanTrue(value)) flag = 1;
  }
  return flag == 1;
}

}  // namespace Tarrow
