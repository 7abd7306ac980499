// The Blended Sea Winds day file: records of 1440 x 719 big-endian reals
// between big-endian length markers. A day file holds some 8 MB a record
// pair, too much for mutation, so the input describes the file as changes
// to a sound one-pair file (hour 0): byte 0 the hour of the read (0, 6, 12
// or 18), bytes 1-4 the length the file is cut to (little-endian; none when
// at or beyond its end), then patches of a 4-byte offset (little-endian,
// taken modulo the file's length), a byte count n (at most 16) and n bytes.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/arrays.h"
#include "base/time.h"
#include "flow/flow.h"
#include "fuzz/fuzz_common.h"
#include "met/met.h"

namespace {

constexpr int kLon = 1440, kLat = 719;

std::vector<char>& sound_file() {
  static std::vector<char> f;
  return f;
}

void put_marker(std::vector<char>& f, std::uint32_t len) {
  for (int s = 24; s >= 0; s -= 8) f.push_back(static_cast<char>((len >> s) & 0xff));
}

std::uint32_t le32(const uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vrx::fuzz::setup();
  // u = 5 m/s, v = -3 m/s everywhere (big-endian floats).
  std::vector<char>& f = sound_file();
  const std::uint32_t len = kLon * kLat * 4;
  for (float value : {5.0f, -3.0f}) {
    std::uint32_t b;
    std::memcpy(&b, &value, 4);
    b = __builtin_bswap32(b);
    put_marker(f, len);
    const std::size_t at = f.size();
    f.resize(at + len);
    for (std::size_t k = 0; k < static_cast<std::size_t>(kLon) * kLat; ++k) std::memcpy(&f[at + 4 * k], &b, 4);
    put_marker(f, len);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace vrx;
  if (size < 5) return 0;
  static Array2<float> u(kLat, kLon), v(kLat, kLon);
  std::vector<char> file = sound_file();
  const int hour = 6 * (data[0] % 4);
  const std::size_t cut = le32(data + 1);
  for (std::size_t k = 5; k + 5 <= size;) {
    const std::size_t at = le32(data + k) % file.size();
    const std::size_t n = std::min<std::size_t>(data[k + 4] % 17, size - k - 5);
    for (std::size_t b = 0; b < n && at + b < file.size(); ++b) file[at + b] = static_cast<char>(data[k + 5 + b]);
    k += 5 + n;
  }
  if (cut < file.size()) file.resize(cut);
  std::ofstream("bsw20150101", std::ios::binary | std::ios::trunc)
      .write(file.data(), static_cast<std::streamsize>(file.size()));
  fuzz::run([&] {
    flow_clock = FLOW_CLOCK{};
    flow_clock.START_SERIAL_DAY = time_cal2day(2015, 1, 1);
    int status = 0;
    MET_BSW_READ("bsw", hour, u, v, status);
  });
  return 0;
}
