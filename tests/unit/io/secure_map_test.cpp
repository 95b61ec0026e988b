/*
 * Packs small JSON texts, reads them back and checks the header's HMAC-SHA1 against published
 * vectors. A packed file is a header of lower-case hex digits followed by base64 of the text and
 * its NUL. Unpacking needs the machine string and game number used for packing, so the tests vary
 * one input at a time and expect a refusal. The last test covers the platform's machine id.
 */
#include "io/secure_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/machine_identity.h"

namespace {

const std::string kMachine = "0123456789abcdef0123456789abcdef";

std::string Hex(const std::string& bytes) {
  std::string out;
  char two[3];
  for (char c : bytes) {
    // Without the cast a signed char of 0xaa would widen to ffffffaa, and the three-byte buffer
    // would keep just "ff".
    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
    out += two;
  }
  return out;
}

TEST(SecureMap, HmacSha1MatchesTheRfcVectors) {
  EXPECT_EQ(Hex(SecureMap_HmacSha1(std::string(20, '\x0b'), "Hi There", 8)),
            "b617318655057264e28bc0b6fb378c8ef146be00");
  EXPECT_EQ(Hex(SecureMap_HmacSha1("Jefe", "what do ya want for nothing?", 28)),
            "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  // A key longer than a block is hashed first.
  EXPECT_EQ(Hex(SecureMap_HmacSha1(std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
                                   54)),
            "aa4ae5e15272d00e95705637ce8a3b55ed402112");
}

TEST(SecureMap, RoundTripsOnTheMachineAndGameThatWroteIt) {
  const std::vector<uint8_t> file = SecureMap_Pack("{ \"a\": 1.000000 }", kMachine, 7);
  ASSERT_GT(file.size(), kSecureMapHeaderSize);
  for (size_t i = 0; i < kSecureMapHeaderSize; ++i) {
    EXPECT_TRUE((file[i] >= '0' && file[i] <= '9') || (file[i] >= 'a' && file[i] <= 'f')) << i;
  }
  std::string json;
  ASSERT_TRUE(SecureMap_Unpack(file.data(), file.size(), kMachine, 7, &json));
  EXPECT_EQ(json, "{ \"a\": 1.000000 }");
  EXPECT_FALSE(SecureMap_Unpack(file.data(), file.size(), "another machine", 7, &json));
  EXPECT_FALSE(SecureMap_Unpack(file.data(), file.size(), kMachine, 8, &json));
}

TEST(SecureMap, TheBodyIsTheBase64OfTheTextAndItsNul) {
  // Three characters and the NUL make four bytes, which base64 writes as eight characters, two of
  // them padding.
  const std::vector<uint8_t> file = SecureMap_Pack("{ }", kMachine, 1);
  // "{ }" and its NUL.
  EXPECT_EQ(std::string(file.begin() + kSecureMapHeaderSize, file.end()), "eyB9AA==");
}

TEST(SecureMap, AnyChangedByteFailsTheLoad) {
  const std::vector<uint8_t> file = SecureMap_Pack("{ \"k\": \"v\" }", kMachine, 3);
  std::string json;
  for (size_t i = 0; i < file.size(); ++i) {
    std::vector<uint8_t> changed = file;
    // The new value must differ from the old one, so a byte that already is 'A' becomes 'B'.
    changed[i] = changed[i] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(SecureMap_Unpack(changed.data(), changed.size(), kMachine, 3, &json)) << i;
  }
  std::vector<uint8_t> longer = file;
  longer.push_back('A');
  EXPECT_FALSE(SecureMap_Unpack(longer.data(), longer.size(), kMachine, 3, &json));
  EXPECT_FALSE(SecureMap_Unpack(file.data(), kSecureMapHeaderSize - 1, kMachine, 3, &json));
}

TEST(SecureMap, AHeaderAloneHoldsAnEmptyText) {
  const std::string header = DsMap_SecureHeader(kMachine, 3, "", 0);
  // Starts non-empty, so the check below shows that a successful unpack overwrites it.
  std::string json = "x";
  ASSERT_TRUE(SecureMap_Unpack(reinterpret_cast<const uint8_t*>(header.data()), header.size(), kMachine, 3, &json));
  EXPECT_EQ(json, "");
}

TEST(MachineIdentity, IsStableAndNeverEmpty) {
  std::string a, b;
  Platform_GetMachineGuid(a);
  Platform_GetMachineGuid(b);
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
}

}  // namespace
