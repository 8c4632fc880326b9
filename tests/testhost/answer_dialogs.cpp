#include "answer_dialogs.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

namespace sorumika::testhost {
namespace {

using nlohmann::json;

shell::DialogChoice choice_of(const json& path) {
    if (path.is_null()) return shell::DialogChoice::cancel();
    return shell::DialogChoice::chosen(path.get<std::string>());
}

}  // namespace

AnswerDialogs::AnswerDialogs(const std::optional<std::filesystem::path>& file) {
    if (!file) return;
    std::ifstream in(*file);
    if (!in) throw std::runtime_error("cannot read the dialog answers " + file->string());
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        const json v = json::parse(line);
        Answer answer;
        if (v.is_object()) {
            answer.choice = v.value("not_local", false) ? shell::DialogChoice::not_local()
                                                         : choice_of(v.value("path", json()));
            if (v.contains("wait_for")) answer.wait_for = v["wait_for"].get<std::string>();
        } else {
            answer.choice = choice_of(v);
        }
        answers_.push_back(std::move(answer));
    }
}

shell::DialogChoice AnswerDialogs::next() {
    Answer answer;
    {
        std::lock_guard lock(mutex_);
        if (answers_.empty()) throw std::runtime_error("the dialog answer file has no answer left");
        answer = std::move(answers_.front());
        answers_.pop_front();
    }
    // A real dialog keeps its worker waiting until the user closes it.
    while (answer.wait_for && !std::filesystem::exists(*answer.wait_for))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return answer.choice;
}

shell::DialogChoice AnswerDialogs::pick_folder(const std::string&) { return next(); }

shell::DialogChoice AnswerDialogs::open_file(const std::string&, const std::vector<shell::FileFilter>&) {
    return next();
}

shell::DialogChoice AnswerDialogs::save_file(const std::string&, const std::string&,
                                             const std::vector<shell::FileFilter>&) {
    return next();
}

}  // namespace sorumika::testhost
