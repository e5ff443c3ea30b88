// Parsing of the HTTP response lines that the network thread hands to the request callbacks.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace netlib {

struct StatusLine {
  int32_t status = 0;
  std::string_view reason;  // a view into the parsed line
};

// The line without its trailing CR and LF characters.
std::string_view TrimLineEnd(std::string_view line);

// "HTTP/<version> <3 digits>[ <reason>]"; nothing when the line is not a status line.
std::optional<StatusLine> ParseStatusLine(std::string_view line);

// Name part of a request header line ("Name: v", "Name:", "Name;"), blanks trimmed.
std::string_view HeaderLineName(std::string_view line);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace netlib
