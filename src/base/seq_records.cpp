/*
 * Frames each payload between two copies of its 4-byte count. The reader accepts a record only
 * when both copies equal the length its caller expects.
 */
#include "base/seq_records.h"

namespace vrx {

void SEQ_RECORD_WRITER::record(const void* p, std::uint32_t n) {
  out_.write(reinterpret_cast<const char*>(&n), 4);
  out_.write(static_cast<const char*>(p), n);
  out_.write(reinterpret_cast<const char*>(&n), 4);
}

bool SEQ_RECORD_WRITER::close() {
  out_.close();
  return !out_.fail();
}

bool SEQ_RECORD_READER::record(void* p, std::uint32_t n) {
  std::uint32_t a = 0, b = 0;
  in_.read(reinterpret_cast<char*>(&a), 4);
  // A mismatch returns before the payload read, so p stays untouched.
  if (!in_ || a != n) return false;
  in_.read(static_cast<char*>(p), n);
  in_.read(reinterpret_cast<char*>(&b), 4);
  return static_cast<bool>(in_) && b == n;
}

bool SEQ_RECORD_READER::at_end() {
  in_.peek();
  return in_.eof();
}

}  // namespace vrx
