/*
 * Registers the platform object for scripts as Tarrow.PlatformInterface. A script reads Instance,
 * receives an empty handle and calls methods on it; Forward turns each call into one on whatever
 * PlatformInterface::Instance() returns at that moment. RequestATTPermission has a wrapper of its
 * own because it takes a script function.
 */
#include "host/platform/lua_platform.h"

#include "host/lua/bridge/bridge.h"
#include "host/platform/platform_interface.h"

namespace vorlan {
namespace {

using Tarrow::PlatformInterface;

// The platform instance as a script holds it: a handle that finds the current instance on
// every call, so replacing the instance never leaves a script with a dangling object.
struct PlatformHandle {};

// Each read yields a fresh handle, and since a handle has no state, all of them are
// interchangeable.
PlatformHandle Instance() { return {}; }

// Declared but not defined, so a member pointer that does not fit the specialisation below, such
// as one to a const method, stops the build.
template <auto M>
struct Forward;
// Takes the return type and parameters from M itself: a method bool F(int) gives bool
// Call(PlatformHandle&, int). A changed signature therefore reaches the script side without an
// edit here.
template <typename R, typename... A, R (PlatformInterface::*M)(A...)>
struct Forward<M> {
  // std::forward moves arguments taken by value and leaves references as they are, so strings are
  // not copied a second time here.
  static R Call(PlatformHandle&, A... args) { return (PlatformInterface::Instance().*M)(std::forward<A>(args)...); }
};

// The lambda owns the script function, which keeps it alive after this call has returned and until
// the answer comes. The script receives the status as a plain number.
void RequestATTPermission(PlatformHandle&, lua::LuaFunction callback) {
  PlatformInterface::Instance().RequestATTPermission(
      [fn = std::move(callback)](std::int32_t status) { fn.CallLogged(status); });
}

}  // namespace

void RegisterPlatformLuaClasses(lua::LuaEnv& env) {
  using P = PlatformInterface;
  // The quoted names are what scripts call, so changing one breaks them even though the C++ still
  // builds. A new method needs a Forward line here, or a wrapper if it takes a callback.
  env.Class<PlatformHandle>("Tarrow.PlatformInterface")
      .StaticProperty<&Instance>("Instance")
      .Method<&Forward<&P::IsSystemIOS>::Call>("IsSystemIOS")
      .Method<&Forward<&P::IsSystemAndroid>::Call>("IsSystemAndroid")
      .Method<&Forward<&P::GetChannel>::Call>("GetChannel")
      .Method<&Forward<&P::GetLocale>::Call>("GetLocale")
      .Method<&Forward<&P::GetCountry>::Call>("GetCountry")
      .Method<&Forward<&P::GenerateUUID>::Call>("GenerateUUID")
      .Method<&Forward<&P::GetMCC>::Call>("GetMCC")
      .Method<&Forward<&P::GetMNC>::Call>("GetMNC")
      .Method<&Forward<&P::GetVendorID>::Call>("GetVendorID")
      .Method<&Forward<&P::GetAndroidDeviceID>::Call>("GetAndroidDeviceID")
      .Method<&Forward<&P::GetVendorIDFromKeychain>::Call>("GetVendorIDFromKeychain")
      .Method<&Forward<&P::GetIMEI>::Call>("GetIMEI")
      .Method<&Forward<&P::GetDeviceModel>::Call>("GetDeviceModel")
      .Method<&Forward<&P::GetOSName>::Call>("GetOSName")
      .Method<&Forward<&P::GetOSVersion>::Call>("GetOSVersion")
      .Method<&Forward<&P::GetPackageName>::Call>("GetPackageName")
      .Method<&Forward<&P::GetAdvertisingIdentifier>::Call>("GetAdvertisingIdentifier")
      .Method<&Forward<&P::GetMacAddress>::Call>("GetMacAddress")
      .Method<&Forward<&P::HasNotch>::Call>("HasNotch")
      .Method<&Forward<&P::GetCurrentLanguage>::Call>("GetCurrentLanguage")
      .Method<&Forward<&P::GetStringFromClipboard>::Call>("GetStringFromClipboard")
      .Method<&Forward<&P::SetString2Clipboard>::Call>("SetString2Clipboard")
      .Method<&Forward<&P::GetFcmToken>::Call>("GetFcmToken")
      .Method<&Forward<&P::GetDeeplinkUri>::Call>("GetDeeplinkUri")
      .Method<&Forward<&P::OpenAppSettings>::Call>("OpenAppSettings")
      .Method<&Forward<&P::IsAppInstalled>::Call>("IsAppInstalled")
      .Method<&Forward<&P::GetMemoryUsed>::Call>("GetMemoryUsed")
      .Method<&Forward<&P::GetRemainingDiskSpaceInBytes>::Call>("GetRemainingDiskSpaceInBytes")
      .Method<&Forward<&P::GetTotalDiskSpaceInBytes>::Call>("GetTotalDiskSpaceInBytes")
      .Method<&Forward<&P::GetAppDataSize>::Call>("GetAppDataSize")
      .Method<&Forward<&P::LaunchReviewFLow>::Call>("LaunchReviewFLow")
      .Method<&Forward<&P::GetLogFlag>::Call>("GetLogFlag")
      .Method<&RequestATTPermission>("RequestATTPermission")
      .Method<&Forward<&P::GetATTStatus>::Call>("GetATTStatus")
      .Method<&Forward<&P::IsPcEmulator>::Call>("IsPcEmulator")
      .Method<&Forward<&P::PopupAppUpdate>::Call>("PopupAppUpdate")
      .Method<&Forward<&P::OpenStorePageInApp>::Call>("OpenStorePageInApp")
      .Method<&Forward<&P::OpenPromotionApp>::Call>("OpenPromotionApp")
      .Method<&Forward<&P::GetLocalIP>::Call>("GetLocalIP");
}

}  // namespace vorlan
