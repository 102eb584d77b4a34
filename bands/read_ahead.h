// Read-ahead for the band stage: a band file's bytes taken in record order from a buffer that
// large reads fill, with exactly the outcome that reading each record header and each data block
// with a read of its own size would have.
//
// - Bytes are handed out in file order. A pointer to them stays valid until the next Take.
// - When the buffer holds fewer bytes than are asked for, those bytes move in front of the fill
//   point and one read of up to the buffer's capacity follows, into memory that lies at the same
//   offset within a page as the file position does (the system's copy is fastest that way).
// - A fill that stops early (the end of the file) or fails (a read error) ends the read-ahead for
//   this file. Its bytes are still handed out; whatever is asked for beyond them is read exactly,
//   after a move back to the last byte read whole when a read failed. A read error is therefore
//   reported only where an exact read of the same header or block fails too.
// - A request larger than the buffer: the buffered part, then the rest read exactly.
// - Without a buffer (it could not be allocated, or none is wanted) every request is read exactly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bands/byte_source.h"
#include "platform/band_file.h"

namespace pyx {

// The read-ahead storage, kept from band to band and from recording to recording.
class ReadAheadBuffer {
public:
  static constexpr std::size_t kDefaultCapacity = std::size_t{256} << 10;

  ReadAheadBuffer() = default;
  ReadAheadBuffer(const ReadAheadBuffer&) = delete;
  ReadAheadBuffer& operator=(const ReadAheadBuffer&) = delete;
  ~ReadAheadBuffer() { Release(); }

  // The capacity of later fills; 0 means no read-ahead at all. Releases the storage when it
  // differs from the current one.
  void SetCapacity(std::size_t capacity);
  // Allocates the storage unless it is held; false when it cannot be (or no read-ahead is
  // wanted), and the reads are then exact.
  bool Ensure();
  void Release();

  bool held() const { return data_ != nullptr; }
  std::size_t capacity() const { return capacity_; }
  std::uint8_t* data() const { return data_; }

private:
  std::uint8_t* data_ = nullptr;
  std::size_t capacity_ = kDefaultCapacity;
};

class ReadAhead {
public:
  // Starts at the first byte of the file that `source` has open. `buffer` may be unheld.
  void Start(ByteSource& source, const ReadAheadBuffer& buffer);

  // The next `count` bytes. On kOk they are taken and `bytes` points at them, in the buffer or in
  // `spill` (room for `count` bytes), where they land when they had to be read exactly. Otherwise
  // `present` tells how many of them the file gave (kEnd: none, kShort: fewer than `count`).
  ReadStatus Take(std::size_t count, std::uint8_t* spill, const std::uint8_t*& bytes,
                  std::size_t& present) {
    if (count <= available_) {
      bytes = next_;
      next_ += count;
      available_ -= count;
      return ReadStatus::kOk;
    }
    return TakeSlowly(count, spill, bytes, present);
  }

  // Bytes handed out since the start of the file: those read, less those still buffered.
  std::uint64_t taken() const { return readEnd_ - available_; }

private:
  ReadStatus TakeSlowly(std::size_t count, std::uint8_t* spill, const std::uint8_t*& bytes,
                        std::size_t& present);
  void Fill();

  ByteSource* source_ = nullptr;
  std::uint8_t* storage_ = nullptr;
  std::size_t capacity_ = 0;
  const std::uint8_t* next_ = nullptr; // the first byte not yet handed out
  std::size_t available_ = 0;          // buffered bytes from next_ on
  std::uint64_t readEnd_ = 0;          // file offset just past the last byte read whole
  bool filling_ = false;               // fills go on (no short or failed fill in this file yet)
  bool seekFirst_ = false;             // a read failed: the file position is to be set again
};

} // namespace pyx
