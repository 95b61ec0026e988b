// Secure map files: an 80-character header of lower-case hexadecimal digits,
// then the body, the base64 text of the map's JSON text and its NUL. The
// header carries two HMAC-SHA1 tags keyed by the machine's identity and the
// game id, the second over the body: a file loads only on the machine and for
// the game that wrote it, and only unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kSecureMapHeaderSize = 80;

// HMAC-SHA1 (RFC 2104): the 20 digest bytes.
std::string SecureMap_HmacSha1(const std::string& key, const void* data, size_t length);

// The header for a body, as this machine and game make it.
std::string DsMap_SecureHeader(const std::string& identity, uint32_t gameId, const void* body, size_t length);
bool DsMap_SecureHeaderMatches(const char* stored, const std::string& identity, uint32_t gameId, const void* body,
                               size_t length);

// The whole file for a JSON text.
std::vector<uint8_t> SecureMap_Pack(const std::string& json, const std::string& identity, uint32_t gameId);
// The JSON text of a file; false when its header is not this machine's and
// game's for its body.
bool SecureMap_Unpack(const uint8_t* file, size_t size, const std::string& identity, uint32_t gameId,
                      std::string* json);

// The running game's id, which ds_map_secure_save and ds_map_secure_load bind
// their files to, answered through a route: the run state's
// (world/run_state.h), installed by App_Wire (app/wiring.cpp); 0 until then.
using SecureMapGameIdRoute = int (*)();
void SecureMap_SetGameIdRoute(SecureMapGameIdRoute route);
