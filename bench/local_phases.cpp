// Where the time of one local analysis goes, step by step:
//   mecab  - mecab_output: MeCab started, the text written, its output read and checked
//   parse  - the output lines as a word list (run_mecab's way)
//   locate - the words placed in the text, then the pronunciation check
//   json   - the token list as the answer's JSON text
//   answer - answer_json: the last three in one pass without the lists (the command's way)
//   body   - mecab_output and answer_json in a row, as the command body runs them
// Usage: local_phases TEXT_FILE ROUNDS [MECAB DICDIR]. Prints one JSON line of medians (ms).
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_clock.h"
#include "local.h"

using namespace sorumika;
using bench::Clock;
using bench::median;
using bench::ms_since;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: local_phases TEXT_FILE ROUNDS [MECAB DICDIR]\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    const std::string text = read.str();
    const int rounds = std::stoi(argv[2]);
    const std::string mecab = argc > 3 ? argv[3] : "/usr/bin/mecab";
    const std::string dicdir = argc > 4 ? argv[4] : "/var/lib/mecab/dic/unidic";

    std::vector<double> child, parse, locate, json, answer, body;
    std::size_t tokens = 0, output_bytes = 0, json_bytes = 0;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        const auto output = mecab_output(mecab, dicdir, text, kMecabTimeout);
        child.push_back(ms_since(start));
        if (!output) {
            std::cerr << output.error() << "\n";
            return 1;
        }
        output_bytes = output->size();

        start = Clock::now();
        auto words = local::parse(*output);
        parse.push_back(ms_since(start));

        start = Clock::now();
        auto located = local::locate(text, std::move(words));
        const bool checked = located && !local::check_pron(*located);
        locate.push_back(ms_since(start));
        if (!checked) {
            std::cerr << "the words do not fit the text\n";
            return 1;
        }
        tokens = located->size();

        start = Clock::now();
        json_bytes = local::tokens_json(*located).size();
        json.push_back(ms_since(start));

        start = Clock::now();
        if (!local::answer_json(text, *output)) return 1;
        answer.push_back(ms_since(start));

        start = Clock::now();
        const auto again = mecab_output(mecab, dicdir, text, kMecabTimeout);
        if (!again || !local::answer_json(text, *again)) return 1;
        body.push_back(ms_since(start));
    }
    std::cout
        << nlohmann::json{{"mecab_ms", median(child)}, {"parse_ms", median(parse)},    {"locate_ms", median(locate)},
                          {"json_ms", median(json)},   {"answer_ms", median(answer)},  {"body_ms", median(body)},
                          {"tokens", tokens},          {"output_bytes", output_bytes}, {"json_bytes", json_bytes}}
               .dump()
        << "\n";
}
