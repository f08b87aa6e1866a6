#pragma once
// Source positions, parse messages and parse errors, and the exact text of an error report.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane {

struct SourcePos {
  std::string name;  // the source name, the input path exactly as given
  std::int32_t line = 1;
  std::int32_t column = 1;
};

// Ordered by rank: SystemUnexpected, Unexpected, Expecting, Plain.
enum class MessageKind : std::uint8_t { SystemUnexpected, Unexpected, Expecting, Plain };

struct ParseMessage {
  MessageKind kind;
  std::string text;
};

// A position and the messages in the order they were added; no messages is an unknown error.
struct ParseError {
  SourcePos pos;
  std::vector<ParseMessage> messages;
};

// The position after one character: a line feed starts the next line, a tab moves to the next tab
// stop (columns 9, 17, ...), every other character moves one column.
SourcePos advanceCharPos(SourcePos p, unsigned char c);
void advanceCharPos(std::int32_t& line, std::int32_t& column, unsigned char c);

// "\"name\" (line L, column C)", or "(line L, column C)" for an empty name.
std::string showSourcePos(const SourcePos& p);
// The error report: the position, ":", and the message lines; no line break at the end.
std::string showParseError(const ParseError& e);

template <class T>
using ParseResult = std::variant<ParseError, T>;

}  // namespace corvane
