// Replays saved inputs through a reader harness without libFuzzer: every
// file named on the command line, and every file of a named directory, is
// handed once to the harness's entry point. A sanitizer report, an uncaught
// exception or an exit without a report ends the process as it would end a
// fuzzing run; otherwise the replay prints how many inputs it ran.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  // The harness works in a scratch directory of its own: every input is
  // read before it starts.
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const fs::path p = fs::absolute(argv[i]);
    if (fs::is_directory(p)) {
      for (const auto& e : fs::directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
    } else if (fs::is_regular_file(p)) {
      files.push_back(p);
    } else {
      std::fprintf(stderr, "No such input: %s\n", argv[i]);
      return 2;
    }
  }
  std::sort(files.begin(), files.end());
  std::vector<std::vector<uint8_t>> inputs;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  LLVMFuzzerInitialize(&argc, &argv);
  const fs::path scratch = fs::current_path();
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    std::fprintf(stderr, "Input %s\n", files[k].filename().c_str());
    LLVMFuzzerTestOneInput(inputs[k].data(), inputs[k].size());
  }
  std::printf("Replayed %zu inputs\n", inputs.size());
  std::error_code ec;
  if (scratch.filename().string().rfind("vrx_fuzz_", 0) == 0) {
    fs::current_path(scratch.parent_path(), ec);
    fs::remove_all(scratch, ec);
  }
  return inputs.empty() ? 1 : 0;
}
