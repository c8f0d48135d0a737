// Feeds every file of the folders given to a fuzz target's entry point once, in name order, the
// way libFuzzer runs its seeds: each input in a buffer of exactly its size, so that a read past its
// end trips AddressSanitizer. Fails when a folder holds no input, so that a corpus that went
// missing is not taken for one that passed; a crash or a failed check ends the program by itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER...\n", argv[0]);
        return 2;
    }
    for (int arg = 1; arg < argc; ++arg) {
        std::vector<fs::path> inputs;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(argv[arg], error)) {
            if (entry.is_regular_file())
                inputs.push_back(entry.path());
        }
        if (error || inputs.empty()) {
            std::fprintf(stderr, "%s: no inputs to replay\n", argv[arg]);
            return 1;
        }
        std::sort(inputs.begin(), inputs.end());
        for (const fs::path& input : inputs) {
            std::ifstream file(input, std::ios::binary);
            const std::vector<char> bytes { std::istreambuf_iterator<char>(file), {} };
            if (!file.good() && !file.eof()) {
                std::fprintf(stderr, "%s: cannot be read\n", input.c_str());
                return 1;
            }
            // A fresh allocation of exactly the input's size, as libFuzzer gives it.
            std::vector<uint8_t> data(bytes.begin(), bytes.end());
            std::printf("%s\n", input.filename().c_str());
            std::fflush(stdout);
            LLVMFuzzerTestOneInput(data.data(), data.size());
        }
        std::printf("%zu inputs of %s replayed\n", inputs.size(), argv[arg]);
    }
    return 0;
}
