/*
 * Answers dialogs from a script held in memory. The constructor parses the whole answer file into
 * a queue, so a malformed line fails at start-up and not in the middle of a test. Each dialog
 * method only describes its question as JSON and passes it to next(), which logs it, takes the
 * front answer and waits if that answer names a gate file. One mutex covers the log and the queue,
 * as dialogs may be asked from several threads.
 */
#include "answer_dialogs.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

namespace sorumika::testhost {
namespace {

using nlohmann::json;

// A value that is neither null nor a string makes get() throw, which happens while the file is
// being read.
shell::DialogChoice choice_of(const json& path) {
    if (path.is_null()) return shell::DialogChoice::cancel();
    return shell::DialogChoice::chosen(path.get<std::string>());
}

// A null `name` is logged as JSON null; only the save dialog proposes one. Without filters the
// line still holds an empty array.
json asked(const char* dialog, const std::string& title, const std::string* name,
           const std::vector<shell::FileFilter>& filters) {
    json line = {
        {"dialog", dialog}, {"title", title}, {"name", name ? json(*name) : json()}, {"filters", json::array()}};
    for (const auto& filter : filters)
        line["filters"].push_back({{"name", filter.name}, {"extensions", filter.extensions}});
    return line;
}

}  // namespace

AnswerDialogs::AnswerDialogs(const std::optional<std::filesystem::path>& file, std::optional<std::filesystem::path> log)
    : log_(std::move(log)) {
    // Opening in append mode tests that the log is writable and creates it if needed, without
    // losing lines already there.
    if (log_ && !std::ofstream(*log_, std::ios::app))
        throw std::runtime_error("cannot write the dialog log " + log_->string());
    // Without an answer file the queue stays empty, so the first dialog throws in next().
    if (!file) return;
    std::ifstream in(*file);
    if (!in) throw std::runtime_error("cannot read the dialog answers " + file->string());
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        const json v = json::parse(line);
        Answer answer;
        if (v.is_object()) {
            // not_local wins over a path given beside it. An object without a path counts as a
            // cancel, so {"wait_for": "/gate"} cancels once /gate exists.
            answer.choice =
                v.value("not_local", false) ? shell::DialogChoice::not_local() : choice_of(v.value("path", json()));
            if (v.contains("wait_for")) answer.wait_for = v["wait_for"].get<std::string>();
        } else {
            answer.choice = choice_of(v);
        }
        answers_.push_back(std::move(answer));
    }
}

shell::DialogChoice AnswerDialogs::next(const json& question) {
    Answer answer;
    {
        // Logged and taken in one step, so the log's order is the order answers are taken.
        std::lock_guard lock(mutex_);
        // Written before the queue is checked, so a question that finds no answer still shows up
        // in the log.
        if (log_) std::ofstream(*log_, std::ios::app) << question.dump() << '\n';
        if (answers_.empty()) throw std::runtime_error("the dialog answer file has no answer left");
        answer = std::move(answers_.front());
        answers_.pop_front();
    }
    // A real dialog keeps its worker waiting until the user closes it.
    while (answer.wait_for && !std::filesystem::exists(*answer.wait_for))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The lock was released before the wait, so a dialog held at its gate does not stop others
    // from taking their answers.
    return answer.choice;
}

shell::DialogChoice AnswerDialogs::pick_folder(const std::string& title) {
    return next(asked("folder", title, nullptr, {}));
}

shell::DialogChoice AnswerDialogs::open_file(const std::string& title, const std::vector<shell::FileFilter>& filters) {
    return next(asked("open", title, nullptr, filters));
}

shell::DialogChoice AnswerDialogs::save_file(const std::string& title, const std::string& suggested_name,
                                             const std::vector<shell::FileFilter>& filters) {
    return next(asked("save", title, &suggested_name, filters));
}

}  // namespace sorumika::testhost
