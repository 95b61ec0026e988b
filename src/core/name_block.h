// The names of a constexpr table as one block of data: each name with its
// terminator, one after another, where each begins and its first byte. The
// compiler makes the block; it holds no address, so the loader neither
// relocates nor copies it, and a table registered from it is read from the
// program's file as it is looked at.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr std::size_t NameBlock_Bytes(const char* name) {
  std::size_t n = 0;
  while (name[n]) ++n;
  return n + 1;
}

// kName(i) is the name of entry i, for i below kCount.
template <std::size_t kCount, auto kName>
struct NameBlock {
  static constexpr std::size_t kTextBytes = [] {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < kCount; ++i) bytes += NameBlock_Bytes(kName(i));
    return bytes;
  }();
  static_assert(kTextBytes <= 0xFFFF, "a block's names are indexed by 16 bits");
  static constexpr std::array<char, kTextBytes> kText = [] {
    std::array<char, kTextBytes> text{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < kCount; ++i) {
      for (const char* c = kName(i); *c; ++c) text[at++] = *c;
      text[at++] = '\0';
    }
    return text;
  }();
  static constexpr std::array<uint16_t, kCount> kOffsets = [] {
    std::array<uint16_t, kCount> offsets{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < kCount; ++i) {
      offsets[i] = static_cast<uint16_t>(at);
      at += NameBlock_Bytes(kName(i));
    }
    return offsets;
  }();
  static constexpr std::array<char, kCount> kFirsts = [] {
    std::array<char, kCount> firsts{};
    for (std::size_t i = 0; i < kCount; ++i) firsts[i] = kName(i)[0];
    return firsts;
  }();
};
