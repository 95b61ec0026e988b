/*
 * Speaks the debugger's binary protocol from the test's side. DebugRequest appends little-endian
 * fields to a buffer, DebugClient sends the finished packet over a local TCP connection and
 * collects the reply, and DebugReplyReader takes a reply apart in field order. Connect has to
 * succeed before requests are sent, since it also carries out the greeting and login. The
 * Debug_WaitFor functions poll a file that another process may still be writing, one of them to
 * learn the port to connect to.
 */
#include "support/debug_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "asm/assembler.h"
#include "io/net_wire.h"

namespace {

void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A file that does not exist yet reads as empty text, which the polling functions below treat as
// not ready.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

using Clock = std::chrono::steady_clock;

// Leaves every function to the fix-ups and numbers the strings in order.
class WatchResolver : public qzasm::Resolver {
 public:
  // The index returned is the string's place in the list that Watch sends, so the order must stay
  // as it is. A repeated text gets a new entry each time.
  uint32_t String(const std::string& text) override {
    strings.push_back(text);
    return static_cast<uint32_t>(strings.size() - 1);
  }
  std::vector<std::string> strings;
};

uint32_t GetU32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return v;
}

}  // namespace

// Lays down the 16-byte header. The third word is the packet length, which stays 0 until Bytes
// fills it in.
DebugRequest::DebugRequest(uint32_t command) {
  PutU32(bytes_, kNetDebuggerMagic);
  PutU32(bytes_, kNetDebuggerHeaderSize);
  PutU32(bytes_, 0);
  PutU32(bytes_, command);
}

DebugRequest& DebugRequest::U8(uint8_t v) {
  bytes_.push_back(v);
  return *this;
}

DebugRequest& DebugRequest::U32(uint32_t v) {
  PutU32(bytes_, v);
  return *this;
}

DebugRequest& DebugRequest::U64(uint64_t v) {
  PutU32(bytes_, static_cast<uint32_t>(v));
  PutU32(bytes_, static_cast<uint32_t>(v >> 32));
  return *this;
}

// Sends the bit pattern of the double unchanged, low word first through U64.
DebugRequest& DebugRequest::F64(double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return U64(bits);
}

// The length counts the terminating zero: "abc" goes out as 4 followed by 4 bytes, 8 in all.
// DebugReplyReader::Text expects the same form.
DebugRequest& DebugRequest::Text(const std::string& text) {
  PutU32(bytes_, static_cast<uint32_t>(text.size() + 1));
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  bytes_.push_back(0);
  return *this;
}

DebugRequest& DebugRequest::Raw(const std::vector<uint8_t>& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

// Assembles the watch code and appends it with its fix-ups: id, name, code size and code, then the
// variables, the functions, the strings and the offsets of string operands, each list after its
// count. If the assembly fails, the test is marked as failed and nothing is appended.
DebugRequest& DebugRequest::Watch(uint32_t id, const std::string& name, const std::string& assembly) {
  WatchResolver resolver;
  qzasm::Program program;
  std::string error;
  if (!qzasm::Assemble(assembly, resolver, &program, &error)) {
    ADD_FAILURE() << error;
    return *this;
  }
  U32(id).Text(name).U32(static_cast<uint32_t>(program.bytes.size())).Raw(program.bytes);
  U32(static_cast<uint32_t>(program.variables.size()));
  for (const qzasm::Reference& v : program.variables) Text(v.name).U32(1).U32(v.offset);
  U32(static_cast<uint32_t>(program.functions.size()));
  for (const qzasm::Reference& f : program.functions) Text(f.name).U32(1).U32(f.offset);
  U32(static_cast<uint32_t>(resolver.strings.size()));
  for (const std::string& text : resolver.strings) Text(text);
  // A string push (opcode 0xC0, type 6) becomes a push of the watch string
  // whose index its operand holds; the fix-up names the operand's offset.
  std::vector<uint32_t> stringOperands;
  // Steps from instruction to instruction rather than word by word, so that operand data is not
  // mistaken for an opcode. A string push at offset 12 records 16 and the walk goes on at 20.
  for (size_t pc = 0; pc + 4 <= program.bytes.size();) {
    const uint32_t word = GetU32(program.bytes, pc);
    const uint32_t type = (word >> 16) & 0xF;
    if ((word >> 24) == 0xC0 && type == 6) stringOperands.push_back(static_cast<uint32_t>(pc + 4));
    static const uint8_t kOperand[16] = {8, 4, 4, 8, 4, 4, 4, 4};
    // Bit 30 of the instruction word tells that an operand follows; its type selects the size.
    pc += 4 + ((word & 0x40000000u) ? kOperand[type] : 0);
  }
  U32(static_cast<uint32_t>(stringOperands.size()));
  for (uint32_t at : stringOperands) U32(at);
  return *this;
}

// Patches the length into a copy, so the request can still be extended or sent again. The length
// includes the header: a command without arguments gives 16, and one U32 more gives 20.
std::vector<uint8_t> DebugRequest::Bytes() const {
  std::vector<uint8_t> b = bytes_;
  NetWire_PutU32(b.data() + 8, static_cast<uint32_t>(b.size()));
  return b;
}

uint8_t DebugReplyReader::U8() {
  if (pos_ + 1 > bytes_.size()) {
    overrun_ = true;
    return 0;
  }
  return bytes_[pos_++];
}

uint32_t DebugReplyReader::U32() {
  // A short read also moves to the end, so that later reads fail as well instead of decoding the
  // leftover bytes as other fields.
  if (pos_ + 4 > bytes_.size()) {
    overrun_ = true;
    pos_ = bytes_.size();
    return 0;
  }
  const uint32_t v = NetWire_GetU32(bytes_.data() + pos_);
  pos_ += 4;
  return v;
}

uint64_t DebugReplyReader::U64() {
  // Two statements fix the order of the reads; within a single expression the compiler could take
  // the high word first.
  const uint64_t low = U32();
  const uint64_t high = U32();
  return low | (high << 32);
}

double DebugReplyReader::F64() {
  const uint64_t bits = U64();
  double v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

float DebugReplyReader::F32() {
  const uint32_t bits = U32();
  float v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::string DebugReplyReader::Text() {
  const uint32_t n = U32();
  // The length includes the terminator, so even an empty string has length 1, and 0 counts as
  // malformed.
  if (n == 0 || pos_ + n > bytes_.size() || bytes_[pos_ + n - 1] != 0) {
    overrun_ = true;
    pos_ = bytes_.size();
    return {};
  }
  std::string text(reinterpret_cast<const char*>(bytes_.data() + pos_), n - 1);
  pos_ += n;
  return text;
}

// An empty result is also what n = 0 gives, so only overrun_ tells a short reply from an empty
// field.
std::vector<uint8_t> DebugReplyReader::Bytes(size_t n) {
  if (pos_ + n > bytes_.size()) {
    overrun_ = true;
    pos_ = bytes_.size();
    return {};
  }
  std::vector<uint8_t> out(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                           bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
  pos_ += n;
  return out;
}

DebugClient::~DebugClient() { Close(); }

void DebugClient::Close() {
  if (h_ != kNoSocket) Sock_Close(h_);
  h_ = kNoSocket;
}

// Drops an earlier connection, then retries until the port accepts, as the other side may not be
// listening yet. The timeout applies separately to connecting, to the greeting and to the accept
// answer, so the call can take about three times as long.
bool DebugClient::Connect(int port, int timeoutMs) {
  Close();
  uint32_t address = 0;
  Sock_ResolveIPv4("127.0.0.1", &address);
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (h_ == kNoSocket && Clock::now() < until) {
    // Each attempt gets a fresh socket, because one whose connect failed is not reliably reusable.
    h_ = Sock_OpenTcp();
    if (Sock_Connect(h_, address, static_cast<uint16_t>(port)) != 0) {
      Sock_Close(h_);
      h_ = kNoSocket;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (h_ == kNoSocket) return false;
  std::vector<uint8_t> greeting(kNetGreetingSize);
  // The server speaks first: the login goes out only after its greeting has arrived and matched.
  if (!ReadExactly(greeting.data(), greeting.size(), timeoutMs) ||
      std::memcmp(greeting.data(), kNetGreeting, kNetGreetingSize) != 0) {
    Close();
    return false;
  }
  std::vector<uint8_t> login;
  PutU32(login, kNetLoginWord1);
  PutU32(login, kNetLoginWord2);
  PutU32(login, kNetLoginSize);
  PutU32(login, 0);
  SendBytes(login);
  uint8_t accept[kNetAcceptSize];
  if (!ReadExactly(accept, sizeof accept, timeoutMs) || NetWire_GetU32(accept) != kNetAcceptWord1 ||
      NetWire_GetU32(accept + 4) != kNetAcceptWord2) {
    Close();
    return false;
  }
  return true;
}

// One send may accept only part of the bytes, hence the loop. It stops without a report when the
// socket fails.
void DebugClient::SendBytes(const std::vector<uint8_t>& bytes) {
  size_t sent = 0;
  while (h_ != kNoSocket && sent < bytes.size()) {
    const int32_t n = Sock_Send(h_, bytes.data() + sent, static_cast<int32_t>(bytes.size() - sent));
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

void DebugClient::Send(const DebugRequest& request) { SendBytes(request.Bytes()); }

// Gathers n bytes over as many receives as it takes. Bytes read before a failure are not put back,
// so the stream is then no longer at a packet boundary.
bool DebugClient::ReadExactly(uint8_t* into, size_t n, int timeoutMs) {
  size_t got = 0;
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::vector<uint8_t> ready;
  while (got < n && Clock::now() < until) {
    // Waits in slices of 10 ms so that the deadline is checked even when nothing arrives.
    if (Sock_PollReadable({h_}, 10, &ready) <= 0) continue;
    const int32_t r = Sock_Recv(h_, into + got, static_cast<int32_t>(n - got));
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return got == n;
}

// Returns the whole packet with its 8 header bytes, or an empty vector on a timeout, a wrong magic
// or a bad length. In a reply the length is the second word, not the third as in a request.
std::vector<uint8_t> DebugClient::ReadReply(int timeoutMs) {
  std::vector<uint8_t> head(8);
  if (h_ == kNoSocket || !ReadExactly(head.data(), 8, timeoutMs)) return {};
  if (NetWire_GetU32(head.data()) != kNetDebuggerMagic) return {};
  const uint32_t length = NetWire_GetU32(head.data() + 4);
  // The length covers the header, so less than 8 would make the subtraction below wrap around. The
  // upper limit of 64 MiB keeps a garbled length from causing a huge allocation.
  if (length < 8 || length > (64u << 20)) return {};
  head.resize(length);
  if (!ReadExactly(head.data() + 8, length - 8, timeoutMs)) return {};
  return head;
}

std::vector<uint8_t> DebugClient::Ask(const DebugRequest& request, int timeoutMs) {
  Send(request);
  return ReadReply(timeoutMs);
}

// Receives nothing itself, so whatever has arrived is left for ReadReply.
bool DebugClient::AnythingWithin(int ms) {
  std::vector<uint8_t> ready;
  return h_ != kNoSocket && Sock_PollReadable({h_}, ms, &ready) > 0;
}

int Debug_WaitForListeningPort(const std::string& logPath, int timeoutMs) {
  const std::string marker = "Debugger listening on 127.0.0.1:";
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < until) {
    const std::string text = FileText(logPath);
    const size_t at = text.find(marker);
    // Waits for the end of the line as well: a log caught in mid-write could end in "65" when the
    // port is 6502.
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
      return std::atoi(text.c_str() + at + marker.size());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

// Rereads the whole file on each pass, so text written before the call is found too.
bool Debug_WaitForText(const std::string& path, const std::string& text, int timeoutMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < until) {
    if (FileText(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}
