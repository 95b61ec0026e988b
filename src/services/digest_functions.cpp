// The base64 and digest script functions of the "Ombu.." group: the codecs of
// ds/ over texts and files.
#include "services/digest_functions.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/args.h"
#include "core/function_table.h"
#include "core/memory_manager.h"
#include "core/utf8.h"
#include "core/value.h"
#include "ds/base64.h"
#include "ds/md5.h"
#include "ds/sha1.h"
#include "io/load_save.h"

namespace {

// Both digests behind one face, so each handler is written once.
struct Md5Digest {
  MD5Context context;
  // The context is made ready on construction, so Add may follow at once and any number of times.
  Md5Digest() { MD5_Init(&context); }
  void Add(const void* bytes, size_t n) { MD5_Update(&context, bytes, n); }
  // Finishes the context, so it is called once, after the last Add.
  std::string Text() {
    MD5_Final(&context);
    // A digest of 16 bytes makes 32 hexadecimal digits, plus the ending zero.
    char text[33];
    MD5_DigestText(&context, text);
    return text;
  }
};

struct Sha1Digest {
  SHA1Context context;
  Sha1Digest() { SHA1_Reset(&context); }
  void Add(const void* bytes, size_t n) { SHA1_Input(&context, bytes, n); }
  std::string Text() {
    // A context that cannot give a result yields the empty text instead of a digest.
    if (!SHA1_Result(&context)) return std::string();
    // Twenty bytes make 40 hexadecimal digits, plus the ending zero.
    char text[41];
    SHA1_DigestText(&context, text);
    return text;
  }
};

// Never returns null, so callers may measure and walk the text without a check.
const char* TextArgument(int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const char* text = Arg_GetString(a, 0);
  return text ? text : "";
}

// The text as 16-bit little-endian units, surrogate pairs past U+FFFF.
std::vector<uint8_t> Utf16Bytes(const char* text) {
  std::vector<uint8_t> out;
  auto unit = [&out](uint32_t u) {
    out.push_back(static_cast<uint8_t>(u));
    out.push_back(static_cast<uint8_t>(u >> 8));
  };
  const char* cursor = text;
  while (*cursor) {
    // The decoder moves the cursor itself; the loop has no step of its own.
    const uint32_t c = UTF8_DecodeChar(&cursor);
    if (c > 0xFFFF) {
      // Example: U+1F600 leaves 0xF600, whose top bits 0x3D give 0xD83D and whose low ten bits
      // 0x200 give 0xDE00, stored as 3D D8 00 DE.
      const uint32_t v = c - 0x10000;
      unit(0xD800 | (v >> 10));
      unit(0xDC00 | (v & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

template <typename Digest>
void DigestOfText(RValue* result, int argc, RValue* args) {
  const char* text = TextArgument(argc, args);
  Digest d;
  // The bytes are digested as they stand, without the ending zero.
  d.Add(text, std::strlen(text));
  RValue_SetString(result, d.Text().c_str());
}

template <typename Digest>
void DigestOfUnicode(RValue* result, int argc, RValue* args) {
  // The same text gives another digest here than in DigestOfText, even for plain ASCII: "A" is fed
  // as 41 00 and not as 41.
  const std::vector<uint8_t> bytes = Utf16Bytes(TextArgument(argc, args));
  Digest d;
  d.Add(bytes.data(), bytes.size());
  RValue_SetString(result, d.Text().c_str());
}

// Fed in pieces, so a large file never sits in memory whole. The empty text
// for a file that is in neither place.
template <typename Digest>
void DigestOfFile(RValue* result, int argc, RValue* args) {
  const char* name = TextArgument(argc, args);
  std::string path;
  // The save area goes before the bundle; when neither has the file, the path stays empty and no
  // open is tried.
  if (LoadSave_SaveFileExists(name)) {
    path = LoadSave_GetSavePath(name);
  } else if (LoadSave_BundleFileExists(name)) {
    path = LoadSave_GetBundlePath(name);
  }
  FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  if (!f) {
    RValue_SetString(result, "");
    return;
  }
  Digest d;
  uint8_t piece[2048];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) d.Add(piece, n);
  std::fclose(f);
  RValue_SetString(result, d.Text().c_str());
}

QZ_HANDLER(F_Base64Encode) {
  const char* text = TextArgument(argc, args);
  const size_t length = std::strlen(text);
  // Room for the padded groups of four and the ending zero. One byte of text needs 4 + 1 and gets
  // 1 + 4 = 5; four bytes need 8 + 1 and get 5 + 4 = 9, so the spare 4 cannot be made smaller.
  auto* out = static_cast<char*>(QZ_ALLOC_ZERO(4 * length / 3 + 4));
  Base64_Encode(text, length, out);
  RValue_SetString(result, out);
  MemoryManager_Free(out);
}

QZ_HANDLER(F_Base64Decode) {
  const char* text = TextArgument(argc, args);
  // Four characters decode to at most three bytes; "TWFu" gets 3 + 4 = 7 bytes for its 3. The rest
  // stays zero from the allocation and ends the text.
  const size_t capacity = 3 * std::strlen(text) / 4 + 4;
  auto* out = static_cast<uint8_t*>(QZ_ALLOC_ZERO(capacity));
  Base64_Decode(text, capacity, out, true);
  RValue_SetString(result, reinterpret_cast<const char*>(out));
  MemoryManager_Free(out);
}

QZ_HANDLER(F_MD5StringUTF8) { DigestOfText<Md5Digest>(result, argc, args); }
QZ_HANDLER(F_MD5StringUnicode) { DigestOfUnicode<Md5Digest>(result, argc, args); }
QZ_HANDLER(F_MD5File) { DigestOfFile<Md5Digest>(result, argc, args); }
QZ_HANDLER(F_SHA1StringUTF8) { DigestOfText<Sha1Digest>(result, argc, args); }
QZ_HANDLER(F_SHA1StringUnicode) { DigestOfUnicode<Sha1Digest>(result, argc, args); }
QZ_HANDLER(F_SHA1File) { DigestOfFile<Sha1Digest>(result, argc, args); }

constexpr FunctionRegistration kDigestFunctions[] = {
    {"base64_encode", F_Base64Encode, 1},
    {"base64_decode", F_Base64Decode, 1},
    {"md5_string_utf8", F_MD5StringUTF8, 1},
    {"md5_string_unicode", F_MD5StringUnicode, 1},
    {"md5_file", F_MD5File, 1},
    {"sha1_string_utf8", F_SHA1StringUTF8, 1},
    {"sha1_string_unicode", F_SHA1StringUnicode, 1},
    {"sha1_file", F_SHA1File, 1},
};

}  // namespace

void Ombu_RegisterDigestFunctions() { Function_AddAll<kDigestFunctions>(); }
