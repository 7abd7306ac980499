// Main-memory bandwidth of the machine: STREAM-style copy, scale, add and
// triad kernels on three arrays of 150 million 4-byte reals (0.6 GB each,
// 1.8 GB together, far beyond every cache), with 1 thread and all threads.
// The arrays are first touched by the same static schedule that uses them.
// Bytes counted are those the kernel reads and writes (write-allocate
// traffic not included, as STREAM counts them).
//   bench_memory_bandwidth --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstddef>
#include <memory>
#include <string>

#include "bench_threads.h"

namespace {

constexpr std::ptrdiff_t kLength = 150'000'000;

struct Arrays {
  std::unique_ptr<float[]> a, b, c;
  Arrays() : a(new float[kLength]), b(new float[kLength]), c(new float[kLength]) {
    float* pa = a.get();
    float* pb = b.get();
    float* pc = c.get();
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t i = 0; i < kLength; ++i) {
      pa[i] = 1.0f;
      pb[i] = 2.0f;
      pc[i] = 0.5f;
    }
  }
};

Arrays& arrays() {
  static Arrays arr;  // allocated once for all cases
  return arr;
}

template <class Kernel>
void run(benchmark::State& st, double bytes_per_element, Kernel&& kernel) {
  const int nt = static_cast<int>(st.range(0));
  Arrays& arr = arrays();
  vrx::bench::threads(st, nt);
  float* a = arr.a.get();
  float* b = arr.b.get();
  float* c = arr.c.get();
  for (auto _ : st) {
    kernel(a, b, c);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(static_cast<int64_t>(bytes_per_element * static_cast<double>(kLength) *
                                            static_cast<double>(st.iterations())));
  st.SetLabel("threads=" + std::to_string(nt) + " arrays=3x0.6GB");
}

void BM_Copy(benchmark::State& st) {
  run(st, 8.0, [](float* a, const float* b, const float*) {
#pragma omp parallel for simd schedule(static)
    for (std::ptrdiff_t i = 0; i < kLength; ++i) a[i] = b[i];
  });
}

void BM_Scale(benchmark::State& st) {
  run(st, 8.0, [](float* a, const float* b, const float*) {
#pragma omp parallel for simd schedule(static)
    for (std::ptrdiff_t i = 0; i < kLength; ++i) a[i] = 0.5f * b[i];
  });
}

void BM_Add(benchmark::State& st) {
  run(st, 12.0, [](float* a, const float* b, const float* c) {
#pragma omp parallel for simd schedule(static)
    for (std::ptrdiff_t i = 0; i < kLength; ++i) a[i] = b[i] + c[i];
  });
}

void BM_Triad(benchmark::State& st) {
  run(st, 12.0, [](float* a, const float* b, const float* c) {
#pragma omp parallel for simd schedule(static)
    for (std::ptrdiff_t i = 0; i < kLength; ++i) a[i] = b[i] + 0.5f * c[i];
  });
}

// Read only: the sum of one array.
void BM_Read(benchmark::State& st) {
  run(st, 4.0, [](float* a, const float*, const float*) {
    double s = 0.0;
#pragma omp parallel for simd schedule(static) reduction(+ : s)
    for (std::ptrdiff_t i = 0; i < kLength; ++i) s += a[i];
    benchmark::DoNotOptimize(s);
  });
}

void thread_args(benchmark::internal::Benchmark* b) {
  b->Arg(1);
  if (omp_get_max_threads() > 1) b->Arg(omp_get_max_threads());
}

BENCHMARK(BM_Copy)->Apply(thread_args)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scale)->Apply(thread_args)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Add)->Apply(thread_args)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Triad)->Apply(thread_args)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->Apply(thread_args)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

