// The native side's work for each part of a project read in parts, part by part over the whole
// file: the read of the part (files::read_part, from the page cache) and its compression for the
// page (gzip::compress), as file_read_part does them, on one thread.
// Usage: gzip_parts PROJECT_FILE ROUNDS. Prints one JSON line: medians per part (ms) and sizes.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_clock.h"
#include "file_read.h"
#include "files.h"
#include "gzip.h"

using namespace sorumika;
using bench::Clock;
using bench::median;
using bench::ms_since;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: gzip_parts PROJECT_FILE ROUNDS\n";
        return 2;
    }
    auto opened = files::open_in_parts(argv[1]);
    if (!opened) {
        std::cerr << opened.error() << "\n";
        return 1;
    }
    const int rounds = std::max(1, std::stoi(argv[2]));
    std::vector<double> read_ms, compress_ms;
    std::uint64_t sent = 0;
    for (int round = 0; round < rounds; ++round) {
        for (std::uint64_t at = 0; at < opened->size; at += files::kPartBytes) {
            auto start = Clock::now();
            auto part = files::read_part(opened->fd, at, std::min(files::kPartBytes, opened->size - at));
            read_ms.push_back(ms_since(start));
            if (!part) return 1;
            start = Clock::now();
            auto compressed = gzip::compress(*part);
            compress_ms.push_back(ms_since(start));
            if (!compressed) return 1;
            if (round == 0) sent += compressed->size();
        }
    }
    nlohmann::json out{{"parts", (opened->size + files::kPartBytes - 1) / files::kPartBytes},
                       {"read_ms", median(read_ms)},
                       {"compress_ms", median(compress_ms)},
                       {"file_bytes", opened->size},
                       {"sent_bytes", sent}};
    std::cout << out.dump() << "\n";
}
