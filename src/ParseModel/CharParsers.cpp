/*
 * Writes one character code as text, either as a quoted one-character string or between single
 * quotes.
 */
#include "ParseModel/CharParsers.h"

#include "AbsSyn/TextForm.h"

namespace corvane {

void CharInput::display(std::string& out, std::uint32_t c) const {
  char ch = static_cast<char>(c);
  showQuoted(out, std::string_view(&ch, 1));
}

void CharInput::textForm(std::string& out, std::uint32_t c) const {
  out += '\'';
  // The delimiter itself needs a backslash here.
  if (c == '\'') out += "\\'";
  else showEscape(out, static_cast<unsigned char>(c));
  out += '\'';
}

}  // namespace corvane
