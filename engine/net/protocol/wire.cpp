/*
 * Encodes and decodes the primitives, typed values and property maps that messages are made of.
 * The writer builds everything from single bytes, low byte first, and puts a 16-bit count before
 * strings, arrays and maps. The reader gets its bytes through take(), which moves the position
 * past them, and sizes variable parts through count() before reserving memory. Both latch failure:
 * the writer clears its flag and goes on, the reader jumps to the end of its data so that later
 * reads yield zero values. Results therefore mean something only once ok() has been checked.
 */
#include "engine/net/protocol/wire.h"

#include <cstring>
#include <limits>
#include <type_traits>

namespace qv::net {

namespace {
constexpr size_t kMaxLength = std::numeric_limits<uint16_t>::max();

// std::bit_cast, which not every standard library in use has yet.
template <class To, class From>
To sameBits(From from) {
  // Copying the bytes avoids the undefined behaviour of reading one type through a pointer to
  // another.
  static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<From> && std::is_trivially_copyable_v<To>);
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}
}  // namespace

void ByteWriter::u16(uint16_t v) {
  out_.push_back(uint8_t(v));
  out_.push_back(uint8_t(v >> 8));
}

// Low byte first: 0x01020304 goes out as 04 03 02 01.
void ByteWriter::u32(uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out_.push_back(uint8_t(v >> shift));
}

void ByteWriter::f32(float v) { u32(sameBits<uint32_t>(v)); }

void ByteWriter::f64(double v) {
  uint64_t bits = sameBits<uint64_t>(v);
  u32(uint32_t(bits));
  u32(uint32_t(bits >> 32));
}

// An oversized n is written as 0. Callers repeat the limit test and then leave out the elements,
// so the output still agrees with its prefix although ok_ stays false.
void ByteWriter::length(size_t n) {
  if (n > kMaxLength) {
    ok_ = false;
    n = 0;
  }
  u16(uint16_t(n));
}

void ByteWriter::string(std::string_view v) {
  length(v.size());
  if (v.size() <= kMaxLength) out_.insert(out_.end(), v.begin(), v.end());
}

void ByteWriter::value(const Value& v) {
  // The tag is the variant index plus one, so an int32_t at index 1 is written as 2. Reordering
  // the alternatives would change the wire format.
  u8(uint8_t(typeOf(v)));
  struct Visitor {
    ByteWriter& w;
    void operator()(bool x) { w.boolean(x); }
    void operator()(int32_t x) { w.i32(x); }
    void operator()(float x) { w.f32(x); }
    void operator()(double x) { w.f64(x); }
    void operator()(const std::string& x) { w.string(x); }
    void operator()(const FloatArray& x) {
      w.length(x.size());
      if (x.size() <= kMaxLength)
        for (float f : x) w.f32(f);
    }
  };
  std::visit(Visitor{*this}, v);
}

void ByteWriter::values(const std::vector<Value>& v) {
  length(v.size());
  if (v.size() <= kMaxLength)
    for (const Value& x : v) value(x);
}

void ByteWriter::properties(const Properties& v) {
  length(v.size());
  if (v.size() > kMaxLength) return;
  for (const auto& [key, x] : v) {
    string(key);
    value(x);
  }
}

// The reason must not be empty, because ok() looks only at whether error_ has text. Moving to the
// end leaves remaining() at 0.
void ByteReader::fail(std::string why) {
  if (error_.empty()) error_ = std::move(why);
  position_ = data_.size();
}

// Sets at only when it returns true. Taking 0 bytes succeeds even at the end of the data, which is
// how an empty string is read.
bool ByteReader::take(size_t n, const uint8_t*& at) {
  if (!ok()) return false;
  if (remaining() < n) {
    fail("truncated: needs " + std::to_string(n) + " bytes at offset " + std::to_string(position_) +
         ", has " + std::to_string(remaining()));
    return false;
  }
  at = data_.data() + position_;
  position_ += n;
  return true;
}

uint8_t ByteReader::u8() {
  const uint8_t* p;
  return take(1, p) ? p[0] : 0;
}

uint16_t ByteReader::u16() {
  const uint8_t* p;
  return take(2, p) ? uint16_t(p[0] | (p[1] << 8)) : 0;
}

uint32_t ByteReader::u32() {
  const uint8_t* p;
  if (!take(4, p)) return 0;
  // Each byte is widened before the shift; as a plain int, a high p[3] would be shifted into the
  // sign bit.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float ByteReader::f32() { return sameBits<float>(u32()); }

double ByteReader::f64() {
  // Two statements fix the order of the reads; operands within one expression could be evaluated
  // either way round.
  uint64_t low = u32();
  uint64_t high = u32();
  return sameBits<double>(low | high << 32);
}

bool ByteReader::boolean() {
  uint8_t v = u8();
  if (v > 1) fail("bad boolean " + std::to_string(v));
  return v == 1;
}

size_t ByteReader::count(size_t minBytes, const char* what) {
  size_t n = u16();
  // The product cannot overflow, as n is at most 65535 and minBytes is small. A float array
  // claiming 3 elements needs 12 bytes and fails with 11 left.
  if (ok() && n * minBytes > remaining())
    fail(std::string(what) + " count " + std::to_string(n) + " exceeds the message");
  return ok() ? n : 0;
}

std::string_view ByteReader::stringView() {
  size_t n = count(1, "string");
  const uint8_t* p;
  if (!take(n, p)) return {};
  return {reinterpret_cast<const char*>(p), n};
}

std::string ByteReader::string() { return std::string(stringView()); }

Value ByteReader::value() {
  uint8_t tag = u8();
  // After a failure the result is a Value holding false, so callers must ask ok() and not go by
  // its type.
  if (!ok()) return false;
  switch (ValueType(tag)) {
    case ValueType::Bool: return boolean();
    case ValueType::Int: return i32();
    case ValueType::Float: return f32();
    case ValueType::Double: return f64();
    case ValueType::String: return string();
    case ValueType::FloatArray: {
      size_t n = count(4, "float array");
      FloatArray out;
      out.reserve(n);
      for (size_t i = 0; i < n && ok(); ++i) out.push_back(f32());
      return out;
    }
  }
  fail("unknown value type " + std::to_string(tag));
  return false;
}

std::vector<Value> ByteReader::values() {
  size_t n = count(2, "value");  // a tag and at least one byte of payload
  std::vector<Value> out;
  out.reserve(n);
  for (size_t i = 0; i < n && ok(); ++i) out.push_back(value());
  return out;
}

// Mirrors value() and values() check for check, so both accept the same bytes.
void ByteReader::skipValue() {
  uint8_t tag = u8();
  if (!ok()) return;
  const uint8_t* p;
  switch (ValueType(tag)) {
    case ValueType::Bool: boolean(); return;
    case ValueType::Int:
    case ValueType::Float: take(4, p); return;
    case ValueType::Double: take(8, p); return;
    case ValueType::String: take(count(1, "string"), p); return;
    // A rejected count comes back as 0, and take() then refuses because the error is already set.
    case ValueType::FloatArray: take(4 * count(4, "float array"), p); return;
  }
  fail("unknown value type " + std::to_string(tag));
}

// The span begins at the count prefix, so encodedValues() can write it out unchanged. Even a list
// of no values gives two bytes, which keeps it distinct from the empty view of a failure.
ByteView ByteReader::skipValues() {
  size_t start = position_;
  size_t n = count(2, "value");
  for (size_t i = 0; i < n && ok(); ++i) skipValue();
  return ok() ? data_.subspan(start, position_ - start) : ByteView{};
}

Properties ByteReader::properties() {
  size_t n = count(4, "property");  // an empty key (2), a tag and a payload byte
  Properties out;
  for (size_t i = 0; i < n && ok(); ++i) {
    std::string key = string();
    Value v = value();
    // Stops before a placeholder key or value from a failed read enters the map.
    if (!ok()) break;
    // emplace keeps the first entry and reports false for a repeated key, which fails the whole
    // read.
    if (!out.emplace(std::move(key), std::move(v)).second) fail("duplicate property key");
  }
  return out;
}

}  // namespace qv::net
