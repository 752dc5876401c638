#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace nf5 {

// Stores unsigned fields most significant byte first into room already made, one after another:
// a whole record's room is made once instead of growing the output field by field.
class BigEndianStore {
 public:
  explicit BigEndianStore(std::uint8_t* at) : at_(at) {}

  void U8(std::uint8_t v) { *at_++ = v; }
  void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v >> 8));
    U8(static_cast<std::uint8_t>(v));
  }
  void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v >> 16));
    U16(static_cast<std::uint16_t>(v));
  }
  void U64(std::uint64_t v) {
    U32(static_cast<std::uint32_t>(v >> 32));
    U32(static_cast<std::uint32_t>(v));
  }
  void Address(const std::array<std::uint8_t, 4>& a) {
    std::memcpy(at_, a.data(), a.size());
    at_ += a.size();
  }

 private:
  std::uint8_t* at_;
};

// Appends unsigned fields most significant byte first, as every NetFlow and IPFIX field is sent.
class BigEndianWriter {
 public:
  explicit BigEndianWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void U8(std::uint8_t v) { out_.push_back(v); }
  void U16(std::uint16_t v) { Room(2).U16(v); }
  void U32(std::uint32_t v) { Room(4).U32(v); }
  void U64(std::uint64_t v) { Room(8).U64(v); }
  void Address(const std::array<std::uint8_t, 4>& a) { Room(a.size()).Address(a); }
  // Zero bytes until the output's size is a multiple of four.
  void PadTo4() {
    while (out_.size() % 4 != 0) {
      U8(0);
    }
  }
  // Overwrites the 16-bit field at `at`, written earlier as a placeholder.
  void Patch16(std::size_t at, std::uint16_t v) {
    out_.at(at) = static_cast<std::uint8_t>(v >> 8);
    out_.at(at + 1) = static_cast<std::uint8_t>(v);
  }
  std::size_t Size() const { return out_.size(); }
  // Room for `bytes` more at the end, to fill with a BigEndianStore.
  BigEndianStore Room(std::size_t bytes) {
    const std::size_t at = out_.size();
    out_.resize(at + bytes);
    return BigEndianStore(out_.data() + at);
  }

 private:
  std::vector<std::uint8_t>& out_;
};

}  // namespace nf5
