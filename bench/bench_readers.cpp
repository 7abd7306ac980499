// Set-up readers on large generated files: an ASCII dataset file of 20 steps
// of 1e6 values, a TSD table of 1e6 rows and one fort.63 level of 1e6 nodes.
// Throughput is reported as bytes per second of file read (one thread).
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "readers/readers.h"

namespace {

// Times three text readers on files that the benchmarks generate themselves. Each path comes from
// a function-local static whose initialiser writes the file on first use, so the writing falls
// before the timed loop and later calls only return the path. The files share one directory per
// process, removed when the statics are destroyed at exit. Each iteration parses a whole file, and
// the file size times the iteration count gives the byte rate.
constexpr int kValues = 1000000;

// A directory of generated files, removed with them when the benchmark ends.
struct TempDir {
  // The process id keeps two runs at the same time from overwriting or deleting each other's
  // files.
  std::string path = "/tmp/vrx_bench_readers_" + std::to_string(::getpid());
  TempDir() { std::filesystem::create_directories(path); }
  ~TempDir() {
    // The error_code overload reports a failure instead of throwing; an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

const std::string& bench_dir() {
  // Built by the first caller, so the directory exists before any fopen below it.
  static const TempDir dir;
  return dir.path;
}

double file_bytes(const std::string& path) {
  struct stat st {};
  // A file that cannot be examined counts as 0 bytes, which shows up as a zero rate.
  return ::stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0.0;
}

// Values that look like model output: a sign, a few digits, a decimal part.
float value_of(int i, int step) {
  // The product needs 64 bits: 999999 * 7919 is about 7.9e9. With i = 1 and step = 1, k = 112648
  // and the value is 12.648; the range is -100 to just under 100.
  const long long k = (static_cast<long long>(i) * 7919 + static_cast<long long>(step) * 104729) % 200000;
  return 0.001f * static_cast<float>(k) - 100.0f;
}

const std::string& ascii_file() {
  static const std::string path = [] {
    const std::string p = bench_dir() + "/solution.dat";
    std::FILE* f = std::fopen(p.c_str(), "w");
    std::fprintf(f, "DATASET\nOBJTYPE \"grid2d\"\nBEGSCL\nND %d\nNC %d\nNAME \"Water_Elevation\"\n"
                    "TIMEUNITS hours\n", kValues, kValues);
    for (int s = 1; s <= 20; ++s) {
      std::fprintf(f, "TS 0 %.3f\n", 0.5 * s);
      for (int i = 0; i < kValues; ++i) std::fprintf(f, "%.6g\n", value_of(i, s));
    }
    std::fprintf(f, "ENDDS\n");
    std::fclose(f);
    return p;
  }();
  return path;
}

const std::string& tsd_file() {
  static const std::string path = [] {
    const std::string p = bench_dir() + "/series.tsd";
    std::FILE* f = std::fopen(p.c_str(), "w");
    std::fprintf(f, "TIME_SERIES \"gauge\" 3 %d \"01/15/2010 06:30:00\"\n", kValues);
    for (int i = 0; i < kValues; ++i)
      std::fprintf(f, "%.1f %.6g %.6g\n", 60.0 * i, value_of(i, 1), value_of(i, 2));
    std::fclose(f);
    return p;
  }();
  return path;
}

const std::string& fort63_file() {
  static const std::string path = [] {
    const std::string p = bench_dir() + "/fort.63";
    std::FILE* f = std::fopen(p.c_str(), "w");
    std::fprintf(f, "parent solution\n1 %d 3600.0 3600 1\n  3600.0  3600\n", kValues);
    for (int i = 1; i <= kValues; ++i) std::fprintf(f, "%d %.6g\n", i, value_of(i, 1));
    std::fclose(f);
    return p;
  }();
  return path;
}

void BM_AsciiDatasetRead(benchmark::State& state) {
  const std::string& f = ascii_file();
  for (auto _ : state) {
    int ns = 0, nv = 0;
    // Declared inside the loop so that every read starts from empty results; their allocation and
    // release are therefore part of the measured time.
    std::vector<vrx::DATASET_ASCII_SCAL_TYPE> s;
    std::vector<vrx::DATASET_ASCII_VEC_TYPE> v;
    vrx::DATASET_ASCII_READ(f, ns, s, nv, v);
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(file_bytes(f)) * state.iterations());
}
BENCHMARK(BM_AsciiDatasetRead)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_TsdRead(benchmark::State& state) {
  const std::string& f = tsd_file();
  for (auto _ : state) {
    std::string kw, nm;
    int nc = 0, nr = 0;
    double ref = 0;
    vrx::Array1<float> t;
    vrx::Array2<float> v;
    vrx::SERIES_TSD_READ(f, kw, nm, nc, nr, ref, t, v);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(file_bytes(f)) * state.iterations());
}
BENCHMARK(BM_TsdRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Fort63Level(benchmark::State& state) {
  const std::string& f = fort63_file();
  std::vector<float> wse(kValues);
  for (auto _ : state) {
    vrx::FreeFormatFile in;
    in.open(f);
    // The two skips pass the title and the grid line, leaving the file at the level's time line,
    // where the level read begins.
    in.skip_line();
    in.skip_line();
    float t = 0;
    int st = 0;
    vrx::ADCIRC_FORT63_READ(in, kValues, t, wse, st);
    benchmark::DoNotOptimize(wse.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(file_bytes(f)) * state.iterations());
}
BENCHMARK(BM_Fort63Level)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
