#pragma once
// Little-endian byte writer and a bounds-checked reader. The reader never reads
// past its span: the first failed read latches an error and every later read
// returns a zero value, so decoders check once at the end (or early, in loops).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/protocol/value.h"

namespace qv::net {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

class ByteWriter {
 public:
  explicit ByteWriter(Bytes& out) : out_(out) {}
  void u8(uint8_t v) { out_.push_back(v); }
  void u16(uint16_t v);
  void u32(uint32_t v);
  void i32(int32_t v) { u32(uint32_t(v)); }
  void f32(float v);
  void f64(double v);
  void boolean(bool v) { u8(v ? 1 : 0); }
  // Strings and arrays carry a 16-bit length; longer ones cannot be encoded and
  // mark the writer as failed (the caller drops the message).
  void string(std::string_view v);
  void value(const Value& v);
  // Values already encoded (and checked) elsewhere, carried on as they are.
  void encodedValues(ByteView v) { out_.insert(out_.end(), v.begin(), v.end()); }
  void values(const std::vector<Value>& v);
  void properties(const Properties& v);
  bool ok() const { return ok_; }

 private:
  void length(size_t n);
  Bytes& out_;
  bool ok_ = true;
};

class ByteReader {
 public:
  explicit ByteReader(ByteView data) : data_(data) {}
  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  int32_t i32() { return int32_t(u32()); }
  float f32();
  double f64();
  bool boolean();  // only 0 and 1 are valid
  std::string string();
  // The string's bytes in place; valid as long as the data read.
  std::string_view stringView();
  Value value();
  std::vector<Value> values();
  Properties properties();
  // Checks the values as values() would read them, without making them; the
  // bytes they took, empty when not well-formed (see ok()).
  ByteView skipValues();

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  size_t remaining() const { return data_.size() - position_; }
  bool atEnd() const { return position_ == data_.size(); }
  void fail(std::string why);  // keeps the first reason

 private:
  bool take(size_t n, const uint8_t*& at);
  void skipValue();
  // A count of elements that each need at least minBytes; rejects counts that
  // cannot fit in what is left, so no allocation follows a forged length.
  size_t count(size_t minBytes, const char* what);
  ByteView data_;
  size_t position_ = 0;
  std::string error_;
};

}  // namespace qv::net
