/*
 * Tracks line and column character by character and formats the text of an error report.
 * `showParseError` writes the position, groups the message texts by kind, and turns each group
 * into at most one line through `part`, which filters with `cleaned` and then punctuates with
 * `joined`. The groups hold views into the error's own strings, so the error must stay alive and
 * unchanged while the report is built.
 */
#include "ParseModel/ParseError.h"

#include <algorithm>
#include <cstdint>

namespace corvane {

void advanceCharPos(std::int32_t& line, std::int32_t& column, unsigned char c) {
  // Unsigned arithmetic: a line of more than 2^31 characters wraps instead of overflowing.
  auto col = static_cast<std::uint32_t>(column);
  if (c == '\n') {
    line = static_cast<std::int32_t>(static_cast<std::uint32_t>(line) + 1u);
    column = 1;
  } else if (c == '\t') {
    // Columns count from 1, so (col - 1) % 8 is the distance past the last stop: column 3 gives 3
    // + 8 - 2 = 9, and column 9, already on a stop, gives 17.
    column = static_cast<std::int32_t>(col + 8u - ((col - 1u) % 8u));
  } else {
    column = static_cast<std::int32_t>(col + 1u);
  }
}

SourcePos advanceCharPos(SourcePos p, unsigned char c) {
  advanceCharPos(p.line, p.column, c);
  return p;
}

std::string showSourcePos(const SourcePos& p) {
  std::string out;
  if (!p.name.empty()) {
    out += '"';
    out += p.name;
    out += "\" ";
  }
  out += "(line ";
  out += std::to_string(p.line);
  out += ", column ";
  out += std::to_string(p.column);
  out += ')';
  return out;
}

namespace {

// Drops the empty texts and every text equal to an earlier one.
std::vector<std::string_view> cleaned(const std::vector<std::string_view>& texts) {
  std::vector<std::string_view> out;
  for (std::string_view t : texts) {
    if (t.empty() || std::find(out.begin(), out.end(), t) != out.end()) continue;
    out.push_back(t);
  }
  return out;
}

// "a", "a or b", "a, b or c".
std::string joined(const std::vector<std::string_view>& texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += (i + 1 == texts.size()) ? " or " : ", ";
    out += texts[i];
  }
  return out;
}

// An empty result means that no text was left, and the caller then writes no line for the group.
std::string part(const char* word, const std::vector<std::string_view>& texts) {
  std::vector<std::string_view> c = cleaned(texts);
  if (c.empty()) return {};
  return std::string(word) + joined(c);
}

}  // namespace

std::string showParseError(const ParseError& e) {
  std::string out = showSourcePos(e.pos);
  out += ':';
  if (e.messages.empty()) {
    out += "unknown parse error";
    return out;
  }
  // Grouping the texts by kind in order of appearance is the stable sort by rank.
  std::vector<std::string_view> byKind[4];
  for (const ParseMessage& m : e.messages) byKind[static_cast<int>(m.kind)].push_back(m.text);
  const auto& system = byKind[static_cast<int>(MessageKind::SystemUnexpected)];
  const auto& unexpected = byKind[static_cast<int>(MessageKind::Unexpected)];

  std::string parts[4];
  // Only the first SystemUnexpected text counts, and only if there is no Unexpected message at
  // all; even one with an empty text suppresses it, as the test precedes the filtering. An empty
  // system text stands for the end of input.
  if (unexpected.empty() && !system.empty())
    parts[0] = system.front().empty() ? std::string("unexpected end of input")
                                      : "unexpected " + std::string(system.front());
  parts[1] = part("unexpected ", unexpected);
  parts[2] = part("expecting ", byKind[static_cast<int>(MessageKind::Expecting)]);
  parts[3] = part("", byKind[static_cast<int>(MessageKind::Plain)]);

  for (int i = 0; i < 4; ++i) {
    // A line equal to an earlier one is skipped, such as a Plain text "expecting x" after the same
    // line built from an Expecting message.
    if (parts[i].empty() || std::find(parts, parts + i, parts[i]) != parts + i) continue;
    out += '\n';
    out += parts[i];
  }
  return out;
}

}  // namespace corvane
