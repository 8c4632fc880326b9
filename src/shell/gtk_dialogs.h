#pragma once
// The native file and folder dialogs of the desktop window. A command's worker thread calls
// in and blocks; the dialog itself runs on the GTK main thread.
#include <gtk/gtk.h>

#include "shell/dialogs.h"

namespace sorumika::shell {

class GtkDialogs final : public Dialogs {
  public:
    // The window the dialogs belong to. Main thread only, before the first dialog.
    void set_parent(GtkWindow* parent) { parent_ = parent; }

    DialogChoice pick_folder(const std::string& title) override;
    DialogChoice open_file(const std::string& title, const std::vector<FileFilter>& filters) override;
    DialogChoice save_file(const std::string& title, const std::string& suggested_name,
                           const std::vector<FileFilter>& filters) override;

  private:
    GtkWindow* parent_ = nullptr;
};

}  // namespace sorumika::shell
