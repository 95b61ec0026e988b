// Reads back the fields that the debugger's writers put into a buffer, one
// after another, failing the test at a read past what was written.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "ds/buffer.h"

class ViewReader {
 public:
  explicit ViewReader(const IBuffer& buffer) : data_(buffer.data), size_(buffer.position) {}

  uint32_t U32() { return static_cast<uint32_t>(Bits(4)); }
  int32_t S32() { return static_cast<int32_t>(Bits(4)); }
  uint64_t U64() { return Bits(8); }
  float F32() {
    const auto bits = static_cast<uint32_t>(Bits(4));
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  double F64() {
    const uint64_t bits = Bits(8);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }
  // u32 length counting the terminator, the bytes and the terminator.
  std::string Text() {
    const uint32_t n = U32();
    if (n == 0 || static_cast<int64_t>(at_) + n > size_) {
      ADD_FAILURE() << "a text of " << n << " bytes at " << at_ << " runs past " << size_;
      at_ = size_;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(data_ + at_), n - 1);
    EXPECT_EQ(data_[at_ + n - 1], 0) << "the text ends in a zero byte";
    at_ += static_cast<int32_t>(n);
    return s;
  }
  int32_t Left() const { return size_ - at_; }
  int32_t At() const { return at_; }

 private:
  uint64_t Bits(int n) {
    if (at_ + n > size_) {
      ADD_FAILURE() << "a read of " << n << " bytes at " << at_ << " runs past " << size_;
      at_ = size_;
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(data_[at_ + i]) << (8 * i);
    at_ += n;
    return v;
  }

  const uint8_t* data_;
  int32_t size_;
  int32_t at_ = 0;
};
