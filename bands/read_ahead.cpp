#include "bands/read_ahead.h"

#include <cstring>
#include <new>

namespace pyx {

namespace {

constexpr std::size_t kPageBytes = 4096;
constexpr std::align_val_t kStorageAlignment{kPageBytes};

// Room for the unread bytes kept in front of a fill (fewer than the capacity), the offset within
// a page, and the fill itself.
std::size_t StorageBytes(std::size_t capacity) {
  return capacity + kPageBytes + capacity;
}

} // namespace

void ReadAheadBuffer::SetCapacity(std::size_t capacity) {
  if (capacity == capacity_) return;
  Release();
  capacity_ = capacity;
}

bool ReadAheadBuffer::Ensure() {
  if (data_ != nullptr) return true;
  if (capacity_ == 0) return false;
  data_ = static_cast<std::uint8_t*>(
      ::operator new(StorageBytes(capacity_), kStorageAlignment, std::nothrow));
  return data_ != nullptr;
}

void ReadAheadBuffer::Release() {
  if (data_ != nullptr) ::operator delete(data_, kStorageAlignment);
  data_ = nullptr;
}

void ReadAhead::Start(ByteSource& source, const ReadAheadBuffer& buffer) {
  source_ = &source;
  storage_ = buffer.data();
  capacity_ = buffer.held() ? buffer.capacity() : 0;
  next_ = storage_;
  available_ = 0;
  readEnd_ = 0;
  filling_ = capacity_ > 0;
  seekFirst_ = false;
}

void ReadAhead::Fill() {
  // available_ < capacity_ here: the unread bytes fit in front of the fill point.
  std::uint8_t* const at = storage_ + capacity_ + static_cast<std::size_t>(readEnd_ % kPageBytes);
  if (available_ > 0) std::memmove(at - available_, next_, available_);
  next_ = at - available_;
  const ReadResult r = source_->Read(at, capacity_);
  readEnd_ += r.bytes;
  available_ += r.bytes;
  if (r.error) {
    filling_ = false;
    seekFirst_ = true;
  } else if (r.bytes < capacity_) {
    filling_ = false;
  }
}

ReadStatus ReadAhead::TakeSlowly(std::size_t count, std::uint8_t* spill, const std::uint8_t*& bytes,
                                 std::size_t& present) {
  if (filling_ && count <= capacity_) {
    Fill();
    if (count <= available_) return Take(count, spill, bytes, present);
  }
  // The buffered part, then the rest read exactly from the last byte read whole.
  const std::size_t have = available_;
  if (have > 0) std::memcpy(spill, next_, have);
  next_ += have;
  available_ = 0;
  present = have;
  if (seekFirst_) {
    if (!source_->Seek(readEnd_)) return ReadStatus::kError;
    seekFirst_ = false;
  }
  const ReadResult r = source_->Read(spill + have, count - have);
  readEnd_ += r.bytes;
  present += r.bytes;
  if (r.error) {
    filling_ = false;
    seekFirst_ = true;
    return ReadStatus::kError;
  }
  if (present < count) return present == 0 ? ReadStatus::kEnd : ReadStatus::kShort;
  bytes = spill;
  return ReadStatus::kOk;
}

} // namespace pyx
