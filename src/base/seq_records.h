// Sequential unformatted record files: every record framed by its byte count
// (4 bytes, little-endian) before and after it, as the coefficient caches
// and other binary side files of the model store them.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "base/files.h"

namespace vrx {

class SEQ_RECORD_WRITER {
 public:
  explicit SEQ_RECORD_WRITER(const std::string& file) : out_(file, std::ios::binary) {}
  bool ok() const { return static_cast<bool>(out_); }
  void record(const void* p, std::uint32_t n);
  // Closes the file; false when a write failed.
  bool close();

 private:
  std::ofstream out_;
};

class SEQ_RECORD_READER {
 public:
  // `card` names what gave the file (see INPUT_FILE).
  explicit SEQ_RECORD_READER(const std::string& file, std::string_view card = {})
      : in_(file, card, input_bytes::dataset) {
    in_.set_binary();
  }
  bool ok() const { return in_.is_open() && static_cast<bool>(in_); }
  // One record of exactly n bytes into p; false when the file ends first or
  // the record has another length.
  bool record(void* p, std::uint32_t n);
  bool at_end();

 private:
  INPUT_FILE in_;
};

}  // namespace vrx
