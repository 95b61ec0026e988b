// The typed items of a saved game: each value is one typed item of a buffer
// (s16, s32, u32, f32, f64, NUL-terminated text, or a value record), placed at
// the buffer's alignment. The writer notes a write that did not fit; the reader
// checks every item against the bytes that remain, so that a cut-off or forged
// stream fails cleanly instead of reading whatever lies past its end.
#pragma once

#include <cstdint>
#include <string>

#include "core/value.h"

class IBuffer;

class SaveWriter {
 public:
  explicit SaveWriter(IBuffer* buffer) : buffer_(buffer) {}

  void S16(int32_t v);
  void S32(int32_t v);
  void U32(uint32_t v);
  void F32(float v);
  void F64(double v);
  // A flag is the s32 0 or 1.
  void Flag(bool v);
  // A null text is written as the one-character text 0x04.
  void Text(const char* text);
  void Value(const RValue* v);

  // False once any item could not be written whole.
  bool ok() const { return ok_; }
  // True once a value held an array inside itself or nested too deep: such
  // a stream would load with undefined in its place.
  bool unwritableValue() const { return unwritable_; }

 private:
  void Number(int type, double v);
  IBuffer* buffer_;
  bool ok_ = true;
  bool unwritable_ = false;
};

// Reads up to the buffer's size: callers hand it a buffer that ends where the
// stream's bytes end. After the first failure every read gives 0 (or an empty
// text) and the reason stays.
class SaveReader {
 public:
  explicit SaveReader(IBuffer* buffer) : buffer_(buffer) {}

  int32_t S16();
  int32_t S32();
  uint32_t U32();
  float F32();
  double F64();
  // True for any value but 0.
  bool Flag();
  std::string Text();
  // Into an empty value; false (the value left empty) when it could not be
  // read whole.
  bool Value(RValue* out);
  // A count of records that take at least minBytes each; -1 (and failed) when
  // it is negative or more records than the bytes left could hold.
  int32_t Count(int64_t minBytes);

  void Fail(const char* reason);
  bool ok() const { return reason_ == nullptr; }
  // Why the stream was refused; null while all is well.
  const char* reason() const { return reason_; }
  int64_t Remaining() const;

 private:
  double Number(int type);
  IBuffer* buffer_;
  const char* reason_ = nullptr;
};

// Reasons a saved game is refused.
extern const char kSaveEndsEarly[];
extern const char kSaveCountTooLarge[];
