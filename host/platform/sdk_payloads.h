#pragma once
// The payloads that platform services report, and the show status of a rewarded video.
#include <cstdint>
#include <string>

namespace Tarrow {

enum class RVShowStatus : std::int32_t {
  Init = 0,
  Open = 1,
  Start = 2,
  End = 3,
  Reward = 4,
  Click = 5,
  Failed_UnOpen = -2,
  Failed_UnStart = -1,
  Failed_Other = 100,
};

struct LoginEventArgs {
  bool Result = false;
  std::string UserId, AccessToken, Name, Email, AuthCode, Picture, RawResult, Log;
};

struct AdReadyEventArgs {
  bool Ready = false;
};

struct AdCloseEventArgs {
  std::int32_t Reward = 0;  // the final RVShowStatus of the show
  std::string Message;
};

struct AdEarnedEventArgs {
  std::string currency;
  double revenue = 0.0;
  std::string network, country;
  double ltv = 0.0;
  std::string data;
};

struct HelpMessageEventArgs {
  std::int32_t Count = 0;
};

struct PurchaseEventArgs {
  std::int32_t PurchaseStatus = 0;
  std::string ProductId, OrderId, Message, Data, Signature;
};

struct MessageEventArgs {
  std::string Message;
};

struct InstallReferrerEvent {
  std::int32_t Code = 0;
  std::string Data;
};

struct PurchaseInitEventArgs {
  std::string Platform;
  std::int32_t Result = 0;
};

}  // namespace Tarrow
