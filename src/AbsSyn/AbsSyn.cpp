#include "AbsSyn/AbsSyn.h"

#include <limits>

namespace corvane {

TextStore::TextStore(std::string bytes) : bytes_(std::move(bytes)) {
  if (bytes_.size() > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("text of more than 4 GiB");
}

TextRef TextStore::add(std::string_view s) {
  if (bytes_.size() + s.size() > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("text of more than 4 GiB");
  TextRef r{static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(s.size())};
  bytes_.append(s);
  return r;
}

}  // namespace corvane
