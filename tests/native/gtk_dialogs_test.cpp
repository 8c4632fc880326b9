// The native dialogs: a command's worker thread blocks while the dialog runs on the main
// thread, and gets back what the user chose. Needs a display (the test suite provides one).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "shell/gtk_dialogs.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using sorumika::TempFolder;
using sorumika::shell::DialogChoice;
using sorumika::shell::GtkDialogs;

// Initialises GTK once per process and remembers the answer, so `SetUp` and `TearDown` always
// agree.
bool have_display() {
    static const bool ok = gtk_init_check(nullptr, nullptr);
    return ok;
}

// The file chooser window that the dialog put on screen, once it is there.
GtkWidget* shown_chooser() {
    // Stays null until a chooser is visible, which tells the caller to keep turning the loop.
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
            found = GTK_WIDGET(w->data);
    }
    // Frees only the list; the windows still belong to GTK.
    g_list_free(windows);
    return found;
}

// Runs `ask` on a worker thread; when the dialog shows, `answer` acts on it on the main thread.
DialogChoice ask_from_worker(std::function<DialogChoice()> ask, std::function<void(GtkWidget*)> answer) {
    std::promise<DialogChoice> result;
    std::future<DialogChoice> done = result.get_future();
    // Captures locals by reference, which is sound because the worker is joined before this
    // function returns.
    std::thread worker([&] { result.set_value(ask()); });
    // A wait of zero only asks whether the worker has its result. The loop has to keep running on
    // this thread meanwhile, because the dialog that the worker waits for is served here.
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        // Does not block when no event is pending; otherwise the loop might sleep on without
        // noticing that the worker has finished.
        g_main_context_iteration(nullptr, FALSE);
        // Runs on each turn that finds a visible chooser, on this same thread, so `answer` may
        // call GTK and write the test's variables without locks.
        if (GtkWidget* chooser = shown_chooser()) answer(chooser);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
    return done.get();
}

// Holds the default main context from `SetUp` to `TearDown`, so that the dialogs' work is
// dispatched by the test's own thread while `ask_from_worker` turns the loop.
class GtkDialogsTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!have_display()) GTEST_SKIP() << "no display";
        // This thread plays the main thread: it owns the default context for the test.
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
    }
    void TearDown() override {
        // gtest calls `TearDown` even after `SetUp` has skipped, and in that case the context was
        // never acquired.
        if (!have_display()) return;
        g_main_context_release(g_main_context_default());
    }
    // Declared before `folder`, which copies its path; members are initialised in the order of
    // declaration.
    const TempFolder temp{"dialogs"};
    const fs::path folder = temp.path;
    GtkDialogs dialogs;
};

TEST_F(GtkDialogsTest, AWorkerGetsThePathChosenInTheSaveDialog) {
    const DialogChoice choice = ask_from_worker(
        [&] {
            return dialogs.save_file("", "原稿.txt", {{"テキスト", {"txt"}}});
        },
        [&](GtkWidget* chooser) {
            // The folder is set before the response, as a user would do before pressing the
            // button. The name is left alone, so the expected path joins this folder with the name
            // passed to `save_file`.
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
        });
    EXPECT_FALSE(choice.cancelled);
    EXPECT_EQ(choice.path, (folder / "原稿.txt").string());
}

TEST_F(GtkDialogsTest, AWorkerLearnsThatTheDialogWasCancelled) {
    const DialogChoice choice =
        ask_from_worker([&] { return dialogs.pick_folder(""); },
                        [](GtkWidget* chooser) { gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL); });
    EXPECT_TRUE(choice.cancelled);
    // A cancelled choice carries no path at all, rather than an empty one.
    EXPECT_FALSE(choice.path.has_value());
}

// The names of the chooser's filters, and whether the first one admits `file_name`.
std::vector<std::string> filter_names(GtkFileChooser* chooser) {
    std::vector<std::string> names;
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    // Copies each name into a string of its own, since GTK owns the filter and its text.
    for (GSList* f = filters; f; f = f->next) names.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
    g_slist_free(filters);
    return names;
}

bool first_filter_admits(GtkFileChooser* chooser, const char* file_name) {
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    GtkFileFilterInfo info{};
    // Tells GTK which fields of `info` are filled in. Only the display name is, so the filter is
    // tried on a name alone and no such file has to exist.
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = file_name;
    // An empty list is a null pointer, so it is tested before its first element is read.
    const bool admitted = filters && gtk_file_filter_filter(GTK_FILE_FILTER(filters->data), &info);
    g_slist_free(filters);
    return admitted;
}

TEST_F(GtkDialogsTest, TheSaveDialogProposesTheNameOffersTheFilterAndAsksBeforeReplacing) {
    bool confirms = false;
    std::string proposed;
    std::vector<std::string> filters;
    const DialogChoice choice = ask_from_worker(
        [&] {
            return dialogs.save_file("", "声.wav", {{"wav", {"wav"}}});
        },
        [&](GtkWidget* widget) {
            GtkFileChooser* chooser = GTK_FILE_CHOOSER(widget);
            // The dialog's settings are read before the response, while the chooser is certainly
            // still there.
            confirms = gtk_file_chooser_get_do_overwrite_confirmation(chooser);
            // Returns a newly allocated string, or null, so it is copied with a fallback and then
            // freed.
            gchar* name = gtk_file_chooser_get_current_name(chooser);
            proposed = name ? name : "";
            g_free(name);
            filters = filter_names(chooser);
            gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
        });
    EXPECT_TRUE(choice.cancelled);
    EXPECT_TRUE(confirms);
    EXPECT_EQ(proposed, "声.wav");
    EXPECT_EQ(filters, std::vector<std::string>{"wav"});
}

TEST_F(GtkDialogsTest, TheOpenFilterAdmitsItsExtensionsInAnyLetterCase) {
    std::vector<std::string> filters;
    std::vector<bool> admitted;
    ask_from_worker(
        [&] {
            return dialogs.open_file("", {{"原稿・保存ファイル・辞書", {"txt", "json"}}});
        },
        [&](GtkWidget* widget) {
            GtkFileChooser* chooser = GTK_FILE_CHOOSER(widget);
            filters = filter_names(chooser);
            // Letter case is ignored and only the last extension counts: a.Json passes, while
            // a.txt.bak is refused although it contains .txt.
            for (const char* name : {"原稿.txt", "原稿.TXT", "a.Json", "a.txt.bak", "a.wav"})
                admitted.push_back(first_filter_admits(chooser, name));
            gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
        });
    EXPECT_EQ(filters, std::vector<std::string>{"原稿・保存ファイル・辞書"});
    EXPECT_EQ(admitted, (std::vector<bool>{true, true, true, false, false}));
}

}  // namespace
