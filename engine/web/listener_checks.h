#pragma once
// The request checks of engine::web::HttpListener, free of the HTTP library (the fuzz target
// links them alone).
#include <string>
#include <string_view>
#include <vector>

namespace engine::web::listener_checks {

// True when a segment of the decoded path, between "/" separators, is "..".
bool HasParentSegment(std::string_view decodedPath);
// True when origin is one of allowed, compared exactly without regard to ASCII case.
bool IsAllowedOrigin(std::string_view origin, const std::vector<std::string>& allowed);
// True when host (a "Host" header value) names this listener: "127.0.0.1", "localhost",
// "[::1]" or localAddress (the address the connection arrived on; bracketed when IPv6), with
// exactly `port` (no port only when `port` is 80). A rebound DNS name never matches.
bool IsOwnHost(std::string_view host, std::string_view localAddress, int port);

}  // namespace engine::web::listener_checks
