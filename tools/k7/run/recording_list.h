// The paths of a run's recordings in little memory, for a survey of any number of them: each
// folder's text is kept once, each recording's name once, all in one buffer, with two offsets per
// recording (about 25 bytes for "R0000001.mtb" in a folder of 100,000, where a std::string of its
// whole path takes about 100). A path reads back exactly as the folder and the name were joined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pyx::k7 {

class RecordingList {
public:
  // A recording named as a whole (a file argument).
  void Add(std::string_view path) { Add(path, path.size()); }
  // A recording whose path is `path`, its folder part the first `prefixLength` characters, shared
  // with the recording added before it when the two are the same.
  void Add(std::string_view path, std::size_t prefixLength);
  // Room for `count` recordings more.
  void Reserve(std::size_t count) { entries_.reserve(entries_.size() + count); }
  // Only the first `count` recordings are kept.
  void Truncate(std::size_t count);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::string operator[](std::size_t i) const;
  std::string front() const { return (*this)[0]; }

  class Iterator {
  public:
    Iterator(const RecordingList& list, std::size_t i) : list_(&list), i_(i) {}
    std::string operator*() const { return (*list_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const Iterator& o) const { return i_ == o.i_; }
    bool operator!=(const Iterator& o) const { return i_ != o.i_; }

  private:
    const RecordingList* list_;
    std::size_t i_;
  };
  Iterator begin() const { return {*this, 0}; }
  Iterator end() const { return {*this, size()}; }

private:
  struct Entry {
    std::uint32_t prefix; // offset of the folder part in text_, each text ended by a NUL
    std::uint32_t name;   // offset of the rest
  };
  std::string text_;
  std::vector<Entry> entries_;
  std::size_t lastPrefix_ = SIZE_MAX;
};

} // namespace pyx::k7
