/*
 * Builds and checks files that are bound to an identity and a game id. Packing encodes the JSON
 * text first and computes the header over the encoded text; unpacking recomputes that header over
 * the stored body and decodes only after it matches. Both directions derive the key and the header
 * through the same helpers, so a change to either one makes files written earlier fail to load.
 */
#include "io/secure_map.h"

#include <cstdio>
#include <cstring>

#include "ds/base64.h"
#include "ds/sha1.h"

namespace {

constexpr size_t kSha1Block = 64;

struct Digest {
  uint32_t words[5];
};

Digest Sha1(const std::string& prefix, const void* data, size_t length) {
  SHA1Context c;
  SHA1_Reset(&c);
  SHA1_Input(&c, prefix.data(), prefix.size());
  if (length) SHA1_Input(&c, data, length);
  SHA1_Result(&c);
  Digest d;
  std::memcpy(d.words, c.hash, sizeof d.words);
  return d;
}

std::string Bytes(const Digest& d) {
  std::string out;
  for (uint32_t w : d.words) {
    // Highest byte first, whatever the machine's byte order: the word 0x01020304 gives the bytes
    // 1, 2, 3, 4.
    for (int s = 24; s >= 0; s -= 8) out += static_cast<char>(w >> s);
  }
  return out;
}

// HMAC-SHA1 (RFC 2104).
Digest Hmac(std::string key, const void* data, size_t length) {
  // A key longer than one block is replaced by its 20-byte digest; the resize then pads any key
  // with zeros to exactly 64 bytes.
  if (key.size() > kSha1Block) key = Bytes(Sha1(key, nullptr, 0));
  key.resize(kSha1Block, '\0');
  std::string inner(kSha1Block, '\0'), outer(kSha1Block, '\0');
  for (size_t i = 0; i < kSha1Block; ++i) {
    inner[i] = static_cast<char>(key[i] ^ 0x36);
    outer[i] = static_cast<char>(key[i] ^ 0x5c);
  }
  const std::string innerDigest = Bytes(Sha1(inner, data, length));
  return Sha1(outer, innerDigest.data(), innerDigest.size());
}

std::string Key(const std::string& identity, uint32_t gameId) {
  return "secure map\n" + identity + "\n" + std::to_string(gameId);
}

constexpr char kBindingText[] = "secure map header";

}  // namespace

std::string SecureMap_HmacSha1(const std::string& key, const void* data, size_t length) {
  return Bytes(Hmac(key, data, length));
}

std::string DsMap_SecureHeader(const std::string& identity, uint32_t gameId, const void* body, size_t length) {
  const std::string key = Key(identity, gameId);
  // The tag leaves out the text's NUL. It depends on the key alone, so files of one identity and
  // game share it, while the second tag changes with the body.
  const Digest a = Hmac(key, kBindingText, sizeof kBindingText - 1);
  const Digest b = Hmac(key, body, length);
  std::string header;
  char group[17];
  // The two tags are interleaved word by word: 8 digits of the first, then 8 of the second, five
  // times, which makes the 80 characters. The group buffer's 17th character is the NUL.
  for (int i = 0; i < 5; ++i) {
    std::snprintf(group, sizeof group, "%08x%08x", a.words[i], b.words[i]);
    header += group;
  }
  return header;
}

bool DsMap_SecureHeaderMatches(const char* stored, const std::string& identity, uint32_t gameId, const void* body,
                               size_t length) {
  const std::string expected = DsMap_SecureHeader(identity, gameId, body, length);
  // Every character is compared, so the time taken tells nothing of where they differ.
  unsigned diff = 0;
  // The stored header needs no NUL, but 80 characters must be readable there; unpacking checks the
  // size before it calls this.
  for (size_t i = 0; i < kSecureMapHeaderSize; ++i) diff |= static_cast<unsigned char>(stored[i] ^ expected[i]);
  return diff == 0;
}

std::vector<uint8_t> SecureMap_Pack(const std::string& json, const std::string& identity, uint32_t gameId) {
  const size_t length = json.size() + 1;  // the NUL travels too
  // Room for the padded base64 and its NUL: the text "{ }" has length 4 with its NUL and encodes
  // to 8 characters, and the buffer has 5 + 8 = 13.
  std::vector<char> encoded((4 * length) / 3 + 8, '\0');
  Base64_Encode(json.c_str(), length, encoded.data());
  const size_t bodyLength = std::strlen(encoded.data());
  const std::string header = DsMap_SecureHeader(identity, gameId, encoded.data(), bodyLength);
  std::vector<uint8_t> file(header.begin(), header.end());
  file.insert(file.end(), encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(bodyLength));
  return file;
}

bool SecureMap_Unpack(const uint8_t* file, size_t size, const std::string& identity, uint32_t gameId,
                      std::string* json) {
  // Without the size test the unsigned subtraction below would wrap for a short file.
  if (!file || size < kSecureMapHeaderSize) return false;
  const uint8_t* body = file + kSecureMapHeaderSize;
  const size_t length = size - kSecureMapHeaderSize;
  if (!DsMap_SecureHeaderMatches(reinterpret_cast<const char*>(file), identity, gameId, body, length)) return false;
  const std::string text(reinterpret_cast<const char*>(body), length);
  std::vector<uint8_t> decoded((3 * (length + 1)) / 4 + 4, 0);
  const size_t n = Base64_Decode(text.c_str(), decoded.size(), decoded.data(), true);
  // The text ends at the NUL that was packed with it, and the search never goes beyond the n
  // decoded bytes. On the false returns above, the caller's string is left untouched.
  json->assign(reinterpret_cast<const char*>(decoded.data()), strnlen(reinterpret_cast<const char*>(decoded.data()), n));
  return true;
}
