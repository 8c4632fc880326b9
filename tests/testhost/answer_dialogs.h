#pragma once
// Dialogs of the test host: no window; each dialog takes the next answer of a JSON-lines file.
//   "/some/path"                          the user chose that path
//   null                                  the user cancelled
//   {"path": "/p" | null,                 the same, with options:
//    "wait_for": "/gate",                   answer only once this file exists
//    "not_local": true}                     the choice is not a local path
// A dialog with no answer left fails, and its command answers that failure.
// With a log file, every dialog first appends one JSON line saying what it was asked:
//   {"dialog": "open" | "save" | "folder", "title": "...", "name": "proposed name" | null,
//    "filters": [{"name": "...", "extensions": ["..."]}]}
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/dialogs.h"

namespace sorumika::testhost {

class AnswerDialogs : public shell::Dialogs {
  public:
    // Reads every answer of `file` at once; throws std::runtime_error on a bad line.
    explicit AnswerDialogs(const std::optional<std::filesystem::path>& file,
                           std::optional<std::filesystem::path> log = std::nullopt);

    shell::DialogChoice pick_folder(const std::string& title) override;
    shell::DialogChoice open_file(const std::string& title, const std::vector<shell::FileFilter>& filters) override;
    shell::DialogChoice save_file(const std::string& title, const std::string& suggested_name,
                                  const std::vector<shell::FileFilter>& filters) override;

  private:
    struct Answer {
        shell::DialogChoice choice;
        std::optional<std::filesystem::path> wait_for;
    };
    // Logs what the dialog was asked, then takes the next answer.
    shell::DialogChoice next(const nlohmann::json& question);

    std::mutex mutex_;
    std::deque<Answer> answers_;
    std::optional<std::filesystem::path> log_;
};

}  // namespace sorumika::testhost
