// Requests, their bodies and the cursors are pooled: scripts hold them by checked handle, so a
// request that went back to its pool (or was deleted) reads as null. Callbacks run on the main
// thread inside the frame's pump; checks that the library would run on its own thread cannot be
// Lua functions.
#include "host/net/lua_net.h"

#include <algorithm>
#include <stdexcept>

#include "host/lua/bridge/bridge.h"
#include "host/net/net_lib_manager.h"

// Header fields cross as a table of name -> text; a field set to nothing (it suppresses a header
// the library would add) reads as false, and false writes nothing. A table written back is taken
// in name order. The table is a copy: scripts assign the whole table to change the fields.
namespace vorlan::lua {
template <>
struct Stack<NetLib::HeaderMap> {
  // Nil is accepted along with a table because Get turns it into an empty map, so assigning nil
  // clears the fields.
  static bool Is(lua_State* L, int i) { return lua_istable(L, i) || lua_isnil(L, i); }
  static NetLib::HeaderMap Get(lua_State* L, int i) {
    std::vector<std::pair<std::string, NetLib::HeaderMap::Value>> fields;
    if (lua_isnoneornil(L, i)) return {};
    if (!lua_istable(L, i)) throw ArgError(i, "table");
    // A relative index would shift as the loop pushes keys and values: with i at -1, the slot
    // would name the key after the first push.
    const int abs = lua_absindex(L, i);
    detail::StackGuard guard(L);
    lua_pushnil(L);
    while (lua_next(L, abs) != 0) {
      // A number key is refused rather than read as text, since converting a key in place would
      // confuse the next lua_next.
      if (lua_type(L, -2) != LUA_TSTRING) throw ArgError(i, "table of header names");
      std::string name = Stack<std::string>::Get(L, -2);
      // Only false stands for nothing. True falls through to the error below, and so does a
      // number, because lua_type tells it apart from a string.
      if (lua_type(L, -1) == LUA_TBOOLEAN && !lua_toboolean(L, -1)) {
        fields.emplace_back(std::move(name), std::nullopt);
      } else if (lua_type(L, -1) == LUA_TSTRING) {
        fields.emplace_back(std::move(name), Stack<std::string>::Get(L, -1));
      } else {
        throw ArgError(i, "table of header texts (or false)");
      }
      // Drops the value and leaves the key on top, where lua_next expects it to find the following
      // pair.
      lua_pop(L, 1);
    }
    // lua_next visits keys in no fixed order, so sorting makes the header order repeatable. It
    // also settles names that differ only in case: "X-A" sorts before "x-a", so the one entry
    // keeps the spelling "X-A" and takes the value of "x-a".
    std::sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    NetLib::HeaderMap headers;
    for (auto& [name, value] : fields) headers.Set(name, std::move(value));
    return headers;
  }
  static void Push(lua_State* L, const NetLib::HeaderMap& headers) {
    lua_createtable(L, 0, static_cast<int>(headers.size()));
    for (const auto& [name, value] : headers) {
      Stack<std::string>::Push(L, name);
      if (value) {
        Stack<std::string>::Push(L, *value);
      } else {
        // Nil cannot be stored as a table value, so false keeps the field visible and lets a table
        // that is read and assigned back keep the suppression.
        lua_pushboolean(L, 0);
      }
      // The table lies below the key and the value, at -3; rawset pops both and leaves the table
      // on top for the next field and for the caller.
      lua_rawset(L, -3);
    }
  }
};
namespace detail {
template <>
struct ApiTypeOf<NetLib::HeaderMap> {
  // Matches what Get accepts and Push produces inside a table: text, or false for a header set to
  // nothing.
  static ApiType Get() { return LuaType("table<string, string|false>"); }
};
}  // namespace detail
}  // namespace vorlan::lua

namespace vorlan {
namespace {

using lua::LuaFunction;
using NetLib::NetLibManager;
using NetLib::NetLibManagerCore;

// The wrappers that work on the core get it here, so a manager whose core does not exist raises an
// error instead of reaching through a null pointer.
NetLibManagerCore& CoreOf(NetLibManager& manager) {
  NetLibManagerCore* core = manager.Core();
  if (!core) throw std::runtime_error("NetLibManager has no network core");
  return *core;
}

// NetLibManager's operations live on its core; the script calls them on the component.
template <auto F, typename Args = typename lua::detail::FnTraits<decltype(F)>::Args>
struct OnCore;
// Unpacks the member function's parameter types from the tuple, so that Call becomes a plain
// function with the component in front of the same parameters. The core is looked up at every call
// and not kept.
template <auto F, typename... A>
struct OnCore<F, std::tuple<A...>> {
  // decltype(auto) passes the result on with its exact type, references included, and forward
  // moves by-value arguments while leaving references as they are.
  static decltype(auto) Call(NetLibManager& manager, A... args) { return (CoreOf(manager).*F)(std::forward<A>(args)...); }
};

NetLibManager* ManagerInstance() { return NetLibManager::Instance(); }
// Returned by value, so changing the result does not touch the core; a change takes effect when
// the whole table is assigned through SetUrlConfig.
NetLib::UrlTable UrlConfig(NetLibManager& m) { return CoreOf(m).UrlConfig; }
// Tags keep their fixed order; others follow in name order.
void SetUrlConfig(NetLibManager& m, NetLib::UrlTable table) {
  const std::vector<std::string>& tags = NetLib::ServiceTags();
  // A tag that is not in the list ranks at tags.size(), behind all the listed ones. With tags A
  // and B, a table C, B, A ranks 2, 1, 0 and comes out as A, B, C.
  auto rank = [&tags](const std::string& tag) { return std::find(tags.begin(), tags.end(), tag) - tags.begin(); };
  // The sort has to be stable: unlisted tags share one rank and keep the order in which they
  // arrived.
  std::stable_sort(table.begin(), table.end(), [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
  CoreOf(m).UrlConfig = std::move(table);
}
float ElapsedTime(NetLibManager& m) { return CoreOf(m).ElapsedTime(); }
bool Working(NetLibManager& m) { return CoreOf(m).Working(); }

NetLib::UdpHandler::DatagramCallback DatagramHandler(LuaFunction fn) {
  // An invalid function becomes an empty callback, not a closure that would try to call it, so a
  // script can take its handler away again.
  if (!fn.valid()) return {};
  // The closure owns the function, which therefore lives as long as the handler stays set. The
  // datagram is passed by pointer, so the script works on the block itself and not on a copy.
  return [fn = std::move(fn)](NetLib::BufferBlock& datagram) { fn.CallLogged(&datagram); };
}
void SetChannelHandler(NetLibManager& m, std::string_view channel, LuaFunction fn) {
  CoreOf(m).SetChannelUdpDatagramHandler(channel, DatagramHandler(std::move(fn)));
}
void SetGlobalHandler(NetLibManager& m, LuaFunction fn) { CoreOf(m).SetGlobalUdpDatagramHandler(DatagramHandler(std::move(fn))); }

using GeneralHttpWithId = NetLib::GeneralHttpRequest* (NetLibManagerCore::*)(std::uint64_t, std::string_view,
                                                                             std::string_view, std::uint32_t, std::uint32_t);
using GeneralHttpNewId = NetLib::GeneralHttpRequest* (NetLibManagerCore::*)(std::string_view, std::string_view,
                                                                            std::uint32_t, std::uint32_t);
using GeneralUdpWithId = NetLib::GeneralUdpRequest* (NetLibManagerCore::*)(std::uint64_t, std::string_view,
                                                                           std::uint32_t, std::uint32_t);
using GeneralUdpNewId = NetLib::GeneralUdpRequest* (NetLibManagerCore::*)(std::string_view, std::uint32_t, std::uint32_t);

// --- requests ---
template <typename R>
void SetCallback(R& request, LuaFunction fn) {
  // An empty callback fails the test in HttpRequest::Shutdown, so such a request ends without a
  // call into Lua.
  if (!fn.valid()) {
    request.SetCallback({});
    return;
  }
  // The closure holds the function but not the request, and the function gets no arguments; a
  // script reaches the request through its own variable. HttpRequest::Shutdown runs a copy, so the
  // function may replace the callback while it runs.
  request.SetCallback([fn = std::move(fn)] { fn.CallLogged(); });
}
template <typename R>
void SetCheckResponse(R& request, LuaFunction fn) {
  // Refused at once, while the script that set it is still running, and not later when an answer
  // arrives. An invalid function is accepted and clears the check.
  if (fn.valid()) throw std::runtime_error("a response check runs on the network thread and cannot be a Lua function");
  request.SetCheckResponse({});
}
// An absent value does not remove the entry: it stores nothing, which goes to the library as
// "name:" and suppresses the header.
void SetHeader(NetLib::HttpRequest& r, std::string_view key, std::optional<std::string> value) { r.SetHeader(key, std::move(value)); }
void SetRetryHeader(NetLib::HttpRequest& r, std::string_view key, std::optional<std::string> value) {
  r.SetRetryHeader(key, std::move(value));
}
std::optional<std::string> Ip(const NetLib::HttpRequest& r) { return r.Ip; }
// Sets the address alone. Url stays as it is, unlike in SetConnectIp, which also rewrites it when
// given a channel.
void SetIp(NetLib::HttpRequest& r, std::optional<std::string> ip) { r.Ip = std::move(ip); }
std::optional<std::string> Proxy(const NetLib::HttpRequest& r) { return r.Proxy; }
void SetProxy(NetLib::HttpRequest& r, std::optional<std::string> proxy) { r.Proxy = std::move(proxy); }
// The result code crosses as its plain integer value, so scripts compare it with numbers and
// changing the order of the enum changes what they see.
int Rcode(const NetLib::HttpRequest& r) { return static_cast<int>(r.Rcode); }
int UdpRcode(const NetLib::UdpRequest& r) { return static_cast<int>(r.Rcode); }
void HttpInit(NetLib::HttpRequest& r, std::uint64_t id, std::string_view url, std::string_view method, std::uint32_t timeoutMs,
              float ratio, std::uint32_t retry) {
  r.Init(id, url, method, timeoutMs, ratio, retry);
}
// Takes no connect timeout ratio, unlike HttpInit, so the same call with a ratio before the retry
// count does not fit this class.
void GeneralInit(NetLib::GeneralHttpRequest& r, std::uint64_t id, std::string_view url, std::string_view method,
                 std::uint32_t timeoutMs, std::uint32_t retry) {
  r.Init(id, url, method, timeoutMs, retry);
}
// The bytes arrive as the wrapper's own vector and are moved on, which saves a second copy of a
// large body.
void SetBody(NetLib::GeneralHttpRequest& r, std::vector<std::uint8_t> data) { r.SetBody(std::move(data)); }
void SetBodyBytes(NetLib::GeneralHttpRequest& r, std::vector<std::uint8_t> data, std::int32_t bytes) {
  r.SetBody(std::move(data), bytes);
}
// The span views a vector that ends with this call, so AppendBody has to take the bytes before it
// returns.
bool AppendBody(NetLib::GeneralHttpRequest& r, std::vector<std::uint8_t> data) {
  return r.AppendBody(std::span<const std::uint8_t>(data));
}
void SetRequestString(NetLib::GeneralHttpRequest& r, std::string_view text) { r.SetRequestString(text); }
std::string GetResponseString(const NetLib::GeneralHttpRequest& r) { return r.GetResponseString(); }
// Returns a copy of the whole body, so a script that needs it several times does better to keep
// the result than to read the property in a loop.
std::vector<std::uint8_t> Body(const NetLib::GeneralHttpRequest& r) { return r.Body(); }
int DownloaderState(const NetLib::FileDownloader& d) { return static_cast<int>(d.State); }
void SetDownloaderState(NetLib::FileDownloader& d, int state) {
  // Checked before the cast so that State only takes the values 0 to 3 from a script; -1 or 4
  // raises an error and leaves the old state in place.
  if (state < 0 || state > 3) throw lua::ArgError(3, "NetLib.RangeState");
  d.State = static_cast<NetLib::RangeState>(state);
}
std::optional<std::string> Addition(const NetLib::ApiServerHttpRequest& r) { return r.Addition; }
void SetAddition(NetLib::ApiServerHttpRequest& r, std::optional<std::string> addition) { r.Addition = std::move(addition); }
// The user id and server time come before the message id, and there is no method argument, so the
// order differs from the other two Init wrappers.
void ApiHttpInit(NetLib::ApiServerHttpRequest& r, std::uint64_t userid, std::int64_t serverTime, std::uint64_t id,
                 std::string_view url, std::uint32_t timeoutMs, std::uint32_t retry) {
  r.Init(userid, serverTime, id, url, timeoutMs, retry);
}

// --- BufferBlock ---
std::vector<std::uint8_t> Data(const NetLib::BufferBlock& b) { return b.Data; }
void BlockSetData(NetLib::BufferBlock& b, std::vector<std::uint8_t> data) { b.SetData(std::move(data)); }
// The count travels next to the array, so a script can pass a larger buffer of which n bytes
// matter.
void BlockSetDataBytes(NetLib::BufferBlock& b, std::vector<std::uint8_t> data, std::int32_t n) { b.SetData(std::move(data), n); }
bool BlockAppend(NetLib::BufferBlock& b, std::vector<std::uint8_t> data) { return b.AppendData(std::span<const std::uint8_t>(data)); }
std::string BlockString(const NetLib::BufferBlock& b) { return b.GetString(); }
// The result may be nothing, which a script has to tell apart from an empty array.
std::optional<std::vector<std::uint8_t>> ReaderRead(BufferBlockReader& r, std::int32_t n) { return r.read(n); }
bool WriterWrite(BufferBlockWriter& w, std::vector<std::uint8_t> bytes) { return w.write(std::span<const std::uint8_t>(bytes)); }

}  // namespace

// Classes are registered with their bases first: HttpRequest before the three HTTP classes built
// on it, and UdpRequest before its two. Member functions are bound directly where their signature
// can cross as it is; the wrappers above cover enums, overloads, callbacks and byte arrays.
void RegisterNetLuaClasses(lua::LuaEnv& env) {
  using namespace NetLib;
  // The one class here that a script can construct itself; requests and cursors come from the
  // manager's Create methods.
  env.Class<BufferBlock>("NetLib.BufferBlock")
      .Constructor<>()
      .Method<&BlockSetData, &BlockSetDataBytes>("SetData")
      .Method<&BufferBlock::Hold>("Hold")
      .Method<&BufferBlock::Commit>("Commit")
      .Method<&BlockAppend>("AppendData")
      .Method<&BlockString>("GetString")
      .Method<&BufferBlock::Clear>("Clear")
      .Method<&BufferBlock::Reset>("Reset")
      .Property<&Data>("Data")
      .ReadOnlyField<&BufferBlock::Bytes>("Bytes");
  // The cursors have no constructor here because they read and write a block in place: the
  // manager's Create methods tie them to a block and keep it alive.
  env.Class<BufferBlockReader>("BufferBlockReader")
      .Method<&ReaderRead>("read")
      .Method<&BufferBlockReader::readMessageId>("readMessageId")
      .Method<&BufferBlockReader::GetTotalRead>("GetTotalRead")
      .Method<&BufferBlockReader::GetLeftLength>("GetLeftLength")
      .Method<&BufferBlockReader::End>("End")
      .ReadOnlyField<&BufferBlockReader::TotalRead>("TotalRead");
  env.Class<BufferBlockWriter>("BufferBlockWriter")
      .Method<&WriterWrite>("write")
      .Method<&BufferBlockWriter::writeMessageId>("writeMessageId")
      .Method<&BufferBlockWriter::GetTotalWrite>("GetTotalWrite")
      .ReadOnlyField<&BufferBlockWriter::TotalWrite>("TotalWrite");

  // Fields that describe the outcome are read-only, since the send and its callbacks fill them.
  // MaxRetry stays writable although the finish overwrites it, so a script can set the limit again
  // before it sends a retained request.
  env.Class<HttpRequest>("NetLib.HttpRequest")
      .Method<&HttpRequest::Destroy>("Destroy")
      .Method<&HttpInit>("Init")
      .Method<&HttpRequest::SetConnectIp>("SetConnectIp")
      .Method<&SetCallback<HttpRequest>>("SetCallback")
      .Method<&SetCheckResponse<HttpRequest>>("SetCheckResponse")
      .Method<&HttpRequest::GetHeader>("GetHeader")
      .Method<&SetHeader>("SetHeader")
      .Method<&SetRetryHeader>("SetRetryHeader")
      .Method<&HttpRequest::SetLowSpeedThreshold>("SetLowSpeedThreshold")
      .Method<&HttpRequest::SetRange>("SetRange")
      .Method<&HttpRequest::Abort>("Abort")
      .Method<&HttpRequest::Discard>("Discard")
      .Method<&HttpRequest::Send>("Send")
      .Method<&HttpRequest::Retain>("Retain")
      .Field<&HttpRequest::MessageId>("MessageId")
      .Field<&HttpRequest::Url>("Url")
      .Property<&Ip, &SetIp>("Ip")
      .Field<&HttpRequest::Method>("Method")
      .Property<&Proxy, &SetProxy>("Proxy")
      .Field<&HttpRequest::TimeoutMs>("TimeoutMs")
      .Field<&HttpRequest::ConnectTimeoutRatio>("ConnectTimeoutRatio")
      .Field<&HttpRequest::MaxRetry>("MaxRetry")
      .Field<&HttpRequest::Headers>("Headers")
      .Property<&Rcode>("Rcode")
      .ReadOnlyField<&HttpRequest::Status>("Status")
      .ReadOnlyField<&HttpRequest::Desc>("Desc")
      .ReadOnlyField<&HttpRequest::ErrorMsg>("ErrorMsg")
      .ReadOnlyField<&HttpRequest::RealUrl>("RealUrl")
      .ReadOnlyField<&HttpRequest::Host>("Host");
  env.Class<GeneralHttpRequest>("NetLib.GeneralHttpRequest")
      .Base<HttpRequest>()
      .Method<&GeneralInit>("Init")
      .Method<&SetBody, &SetBodyBytes>("SetBody")
      .Method<&AppendBody>("AppendBody")
      .Method<&SetRequestString>("SetRequestString")
      .Method<&GetResponseString>("GetResponseString")
      .Method<&GeneralHttpRequest::CompressBody>("CompressBody")
      .ReadOnlyField<&GeneralHttpRequest::Next>("Next")
      .Property<&Body>("Body")
      .Property<&GeneralHttpRequest::ContentLength>("ContentLength")
      .ReadOnlyField<&GeneralHttpRequest::ReqBody>("ReqBody")
      .Field<&GeneralHttpRequest::ResponseHeaders>("ResponseHeaders")
      .ReadOnlyField<&GeneralHttpRequest::RespBody>("RespBody");
  env.Class<ApiServerHttpRequest>("NetLib.ApiServerHttpRequest")
      .Base<GeneralHttpRequest>()
      .Method<&ApiHttpInit>("Init")
      .Field<&ApiServerHttpRequest::UserId>("UserId")
      .Property<&Addition, &SetAddition>("Addition")
      .Field<&ApiServerHttpRequest::ServerTime>("ServerTime");
  // State goes through wrappers and not a plain field so that an integer from the script is
  // range-checked before it becomes a RangeState.
  env.Class<FileDownloader>("NetLib.FileDownloader")
      .Base<HttpRequest>()
      .Method<&FileDownloader::Init>("Init")
      .Method<&FileDownloader::DeleteFile>("DeleteFile")
      .Method<&FileDownloader::DisableRange>("DisableRange")
      .ReadOnlyField<&FileDownloader::Next>("Next")
      .Field<&FileDownloader::Path>("Path")
      .Field<&FileDownloader::DownloadBytes>("DownloadBytes")
      .Property<&DownloaderState, &SetDownloaderState>("State");
  // A separate root, not derived from HttpRequest: it shares the callback templates but has no
  // headers, status or byte ranges.
  env.Class<UdpRequest>("NetLib.UdpRequest")
      .Method<&UdpRequest::Init>("Init")
      .Method<&SetCallback<UdpRequest>>("SetCallback")
      .Method<&SetCheckResponse<UdpRequest>>("SetCheckResponse")
      .Method<&UdpRequest::Send>("Send")
      .Method<&UdpRequest::Abort>("Abort")
      .Method<&UdpRequest::Discard>("Discard")
      .Method<&UdpRequest::Retain>("Retain")
      .Method<&UdpRequest::Destroy>("Destroy")
      .Field<&UdpRequest::MessageId>("MessageId")
      .Field<&UdpRequest::Url>("Url")
      .Field<&UdpRequest::TimeoutMs>("TimeoutMs")
      .Field<&UdpRequest::MaxRetry>("MaxRetry")
      .Property<&UdpRcode>("Rcode")
      .ReadOnlyField<&UdpRequest::ErrorMsg>("ErrorMsg")
      .ReadOnlyField<&UdpRequest::RealUrl>("RealUrl")
      .ReadOnlyField<&UdpRequest::Host>("Host");
  // Read-only means that the blocks cannot be replaced. Their contents can still be changed
  // through BufferBlock's own methods, which is how a script fills ReqDatagram before Send.
  env.Class<GeneralUdpRequest>("NetLib.GeneralUdpRequest")
      .Base<UdpRequest>()
      .ReadOnlyField<&GeneralUdpRequest::Next>("Next")
      .ReadOnlyField<&GeneralUdpRequest::ReqDatagram>("ReqDatagram")
      .ReadOnlyField<&GeneralUdpRequest::RespDatagram>("RespDatagram");
  env.Class<ApiServerUdpRequest>("NetLib.ApiServerUdpRequest")
      .Base<GeneralUdpRequest>()
      .Method<&ApiServerUdpRequest::Init>("Init")
      .Field<&ApiServerUdpRequest::UserId>("UserId")
      .Field<&ApiServerUdpRequest::BodyLength>("BodyLength");

  using C = NetLibManagerCore;
  // Instance is the one entry here that needs no manager object; the other entries listed go
  // through CoreOf and raise an error without a core. The static_casts pick one overload each,
  // because the bare name of an overloaded function cannot serve as an auto template argument.
  // Both forms share one script name, with or without a leading message id.
  env.Class<NetLibManager>("NetLibManager")
      .Base<engine::Behaviour>()
      .StaticProperty<&ManagerInstance>("Instance")
      .Method<&OnCore<&C::Init>::Call>("Init")
      .Method<&OnCore<&C::RestartNetwork>::Call>("RestartNetwork")
      .Method<&OnCore<&C::FlushRequests>::Call>("FlushRequests")
      .Method<&OnCore<&C::GenerateMessageId>::Call>("GenerateMessageId")
      .Method<&OnCore<static_cast<GeneralHttpWithId>(&C::CreateGeneralHttpRequest)>::Call,
              &OnCore<static_cast<GeneralHttpNewId>(&C::CreateGeneralHttpRequest)>::Call>("CreateGeneralHttpRequest")
      .Method<&OnCore<&C::ReleaseGeneralHttpRequest>::Call>("ReleaseGeneralHttpRequest")
      .Method<&OnCore<&C::CreateApiServerHttpRequest>::Call>("CreateApiServerHttpRequest")
      .Method<&OnCore<&C::ReleaseApiServerHttpRequest>::Call>("ReleaseApiServerHttpRequest")
      .Method<&OnCore<static_cast<GeneralUdpWithId>(&C::CreateGeneralUdpRequest)>::Call,
              &OnCore<static_cast<GeneralUdpNewId>(&C::CreateGeneralUdpRequest)>::Call>("CreateGeneralUdpRequest")
      .Method<&OnCore<&C::ReleaseGeneralUdpRequest>::Call>("ReleaseGeneralUdpRequest")
      .Method<&OnCore<&C::CreateApiServerUdpRequest>::Call>("CreateApiServerUdpRequest")
      .Method<&OnCore<&C::ReleaseApiServerUdpRequest>::Call>("ReleaseApiServerUdpRequest")
      .Method<&OnCore<&C::CreateFileDownloader>::Call>("CreateFileDownloader")
      .Method<&OnCore<&C::ReleaseFileDownloader>::Call>("ReleaseFileDownloader")
      // A cursor keeps its buffer alive while the script holds it (it reads the buffer in place).
      .MethodKeepingArg<1, &OnCore<&C::CreateBufferBlockReader>::Call>("CreateBufferBlockReader")
      .Method<&OnCore<&C::ReleaseBufferBlockReader>::Call>("ReleaseBufferBlockReader")
      .MethodKeepingArg<1, &OnCore<&C::CreateBufferBlockWriter>::Call>("CreateBufferBlockWriter")
      .Method<&OnCore<&C::ReleaseBufferBlockWriter>::Call>("ReleaseBufferBlockWriter")
      .Method<&OnCore<&C::GetRecords>::Call>("GetRecords")
      .Method<&SetChannelHandler>("SetChannelUdpDatagramHandler")
      .Method<&SetGlobalHandler>("SetGlobalUdpDatagramHandler")
      .Method<&OnCore<&C::GetUrl>::Call>("GetUrl")
      .Method<&OnCore<&C::GetTarrowBIUrl>::Call>("GetTarrowBIUrl")
      .Method<&OnCore<&C::GetHotfixUrl>::Call>("GetHotfixUrl")
      .Method<&OnCore<&C::GetCheckHotfixUrl>::Call>("GetCheckHotfixUrl")
      .Property<&ElapsedTime>("ElapsedTime")
      .Property<&Working>("Working")
      .Property<&UrlConfig, &SetUrlConfig>("UrlConfig");
}

}  // namespace vorlan
