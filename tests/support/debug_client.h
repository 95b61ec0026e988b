// A debugger for the tests: connects to a game's debugger link on 127.0.0.1
// with the network handshake, builds request packets field by field and
// reads replies back field by field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sockets.h"

// A request: the four header words (magic, 44, length, command), then the
// fields appended in order; Bytes() patches the length.
class DebugRequest {
 public:
  explicit DebugRequest(uint32_t command);
  DebugRequest& U8(uint8_t v);
  DebugRequest& U32(uint32_t v);
  DebugRequest& S32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  DebugRequest& U64(uint64_t v);
  DebugRequest& F64(double v);
  // u32 length counting a NUL, then the bytes and the NUL.
  DebugRequest& Text(const std::string& text);
  DebugRequest& Raw(const std::vector<uint8_t>& bytes);
  // One watch record (sub-command 10) of code assembled from the text: every
  // variable and function is left to a fix-up by name and every string
  // becomes a watch string, as a debugger compiles them.
  DebugRequest& Watch(uint32_t id, const std::string& name, const std::string& assembly);
  std::vector<uint8_t> Bytes() const;

 private:
  std::vector<uint8_t> bytes_;
};

// Reads a reply's fields in order. A read past the end marks the reader
// overrun and gives 0 (or an empty text).
class DebugReplyReader {
 public:
  DebugReplyReader() = default;
  explicit DebugReplyReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint8_t U8();
  uint32_t U32();
  int32_t S32() { return static_cast<int32_t>(U32()); }
  uint64_t U64();
  double F64();
  float F32();
  // The text without its NUL; checks that the length counts a NUL that is there.
  std::string Text();
  std::vector<uint8_t> Bytes(size_t n);
  size_t position() const { return pos_; }
  size_t size() const { return bytes_.size(); }
  bool overrun() const { return overrun_; }
  bool AtEnd() const { return pos_ == bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
  bool overrun_ = false;
};

class DebugClient {
 public:
  DebugClient() = default;
  ~DebugClient();
  DebugClient(const DebugClient&) = delete;
  DebugClient& operator=(const DebugClient&) = delete;

  // Connects (retrying for a while) and logs in; false when either fails.
  bool Connect(int port, int timeoutMs = 30000);
  void Close();
  bool connected() const { return h_ != kNoSocket; }
  void Send(const DebugRequest& request);
  void SendBytes(const std::vector<uint8_t>& bytes);
  // One whole reply (magic, length word, the rest), or empty when none came
  // within the time. The length word must match what arrived.
  std::vector<uint8_t> ReadReply(int timeoutMs = 15000);
  // Sends and reads the reply.
  std::vector<uint8_t> Ask(const DebugRequest& request, int timeoutMs = 15000);
  // Whether any byte arrives within the time.
  bool AnythingWithin(int ms);

 private:
  bool ReadExactly(uint8_t* into, size_t n, int timeoutMs);
  SocketHandle h_ = kNoSocket;
};

// The listening port that a runner started with -debugport 0 printed in its
// diagnostic log, or -1 when it did not within the time.
int Debug_WaitForListeningPort(const std::string& logPath, int timeoutMs = 60000);
// Whether the file holds the text within the time.
bool Debug_WaitForText(const std::string& path, const std::string& text, int timeoutMs = 30000);
