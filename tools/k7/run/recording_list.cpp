/*
 * Packs paths into one NUL-separated buffer and rebuilds them on access from two offsets.
 */
#include "tools/k7/run/recording_list.h"

#include <cstring>

namespace pyx::k7 {

void RecordingList::Add(std::string_view path, std::size_t prefixLength) {
  const std::string_view prefix = path.substr(0, prefixLength);
  // Lengths are compared too, so folder "a/" does not match a stored "a/b/".
  const bool samePrefix = lastPrefix_ != SIZE_MAX &&
                          std::strlen(text_.c_str() + lastPrefix_) == prefix.size() &&
                          text_.compare(lastPrefix_, prefix.size(), prefix) == 0;
  if (!samePrefix) {
    lastPrefix_ = text_.size();
    text_.append(prefix);
    text_.push_back('\0');
  }
  const std::size_t name = text_.size();
  text_.append(path.substr(prefixLength));
  text_.push_back('\0');
  // "d/S01.mtb" then "d/S02.mtb", prefix length 2, give entries {0, 3} and {0, 11}.
  entries_.push_back({static_cast<std::uint32_t>(lastPrefix_), static_cast<std::uint32_t>(name)});
}

void RecordingList::Truncate(std::size_t count) {
  if (count >= entries_.size()) return;
  // Cuts at the first dropped name, read before entries_ shrinks; a folder text just before it may
  // stay unused.
  text_.resize(count == 0 ? 0 : entries_[count].name);
  entries_.resize(count);
  lastPrefix_ = count == 0 ? SIZE_MAX : entries_[count - 1].prefix;
}

std::string RecordingList::operator[](std::size_t i) const {
  const Entry& e = entries_[i];
  return std::string(text_.c_str() + e.prefix) + (text_.c_str() + e.name);
}

} // namespace pyx::k7
