#pragma once
// Native file and folder dialogs, as the commands see them. Every call blocks the calling
// worker thread until the user closes the dialog; the dialog itself runs on the main thread.
// The desktop shell implements this with GTK; the test host answers from a file instead.
#include <optional>
#include <string>
#include <vector>

namespace sorumika::shell {

struct FileFilter {
    std::string name;                     // shown to the user
    std::vector<std::string> extensions;  // without the dot
};

// What a dialog gave back.
struct DialogChoice {
    bool cancelled = true;
    // The chosen item as a local file-system path (raw bytes, not necessarily UTF-8);
    // nullopt when the item is not a local path.
    std::optional<std::string> path;

    static DialogChoice cancel() { return {}; }
    static DialogChoice chosen(std::string p) { return {false, std::move(p)}; }
    static DialogChoice not_local() { return {false, std::nullopt}; }
};

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual DialogChoice pick_folder(const std::string& title = {}) = 0;
    virtual DialogChoice open_file(const std::string& title, const std::vector<FileFilter>& filters) = 0;
    virtual DialogChoice save_file(const std::string& title, const std::string& suggested_name,
                                   const std::vector<FileFilter>& filters) = 0;
};

}  // namespace sorumika::shell
