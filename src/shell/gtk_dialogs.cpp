/*
 * Turns a pick, open or save call into a GTK native file chooser and waits for the user's choice.
 * Each public method fills a DialogRequest and gives it to run_dialog. From a worker thread the
 * request travels through an idle callback to show_dialog and on to on_response, whose promise
 * wakes the worker; on the main thread a nested loop runs instead. Both ways build the dialog with
 * build_dialog and read the result with choice_of.
 */
#include "shell/gtk_dialogs.h"

#include <future>
#include <memory>

namespace sorumika::shell {
namespace {

// Has one owner at a time: run_dialog, then the idle callback, then the response handler, which
// frees it. The parent and accept_label pointers are borrowed; the labels passed in are string
// literals, so they outlive the request.
struct DialogRequest {
    GtkWindow* parent;
    GtkFileChooserAction action;
    std::string title;
    const char* accept_label;
    std::string suggested_name;
    std::vector<FileFilter> filters;
    // Fulfilled by on_response; the nested-loop path leaves it unused.
    std::promise<DialogChoice> done;
};

// "*.txt" matched in any letter case.
std::string any_case_pattern(const std::string& extension) {
    std::string pattern = "*.";
    // "mp3" becomes "*.[mM][pP]3". Only ASCII letters get a bracket pair; digits and the bytes of
    // UTF-8 characters are copied as they are.
    for (unsigned char c : extension) {
        if (g_ascii_isalpha(c)) {
            pattern += '[';
            pattern += static_cast<char>(g_ascii_tolower(c));
            pattern += static_cast<char>(g_ascii_toupper(c));
            pattern += ']';
        } else {
            pattern += static_cast<char>(c);
        }
    }
    return pattern;
}

GtkFileChooserNative* build_dialog(const DialogRequest& request) {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(request.title.empty() ? nullptr : request.title.c_str(), request.parent,
                                    request.action, request.accept_label, "キャンセル");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    for (const FileFilter& wanted : request.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, wanted.name.c_str());
        for (const std::string& extension : wanted.extensions) {
            gtk_file_filter_add_pattern(filter, any_case_pattern(extension).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
    // The name field exists only when saving, so a suggested name is applied here alone. GTK
    // itself asks before an existing file is chosen.
    if (request.action == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (!request.suggested_name.empty()) gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
    }
    return dialog;
}

// Must run before the dialog is released, as the chosen file is read from it. Any response but
// ACCEPT, closing the window included, counts as cancelled.
DialogChoice choice_of(GtkFileChooserNative* dialog, gint response) {
    if (response != GTK_RESPONSE_ACCEPT) return DialogChoice::cancel();
    GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
    if (!file) return DialogChoice::not_local();
    // Null for an item without a local path, such as one on a remote location. Otherwise the
    // string is ours to free, once the choice holds its own copy.
    char* path = g_file_get_path(file);
    g_object_unref(file);
    if (!path) return DialogChoice::not_local();
    DialogChoice choice = DialogChoice::chosen(path);
    g_free(path);
    return choice;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Takes back the ownership that run_dialog released, so the request is freed when this handler
    // returns.
    std::unique_ptr<DialogRequest> request(static_cast<DialogRequest*>(data));
    request->done.set_value(choice_of(GTK_FILE_CHOOSER_NATIVE(dialog), response));
    g_object_unref(dialog);
}

gboolean show_dialog(gpointer data) {
    auto* request = static_cast<DialogRequest*>(data);
    GtkFileChooserNative* dialog = build_dialog(*request);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), request);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    // Runs once per request; the request now belongs to the response handler.
    return G_SOURCE_REMOVE;
}

DialogChoice run_dialog(std::unique_ptr<DialogRequest> request) {
    // Waiting on the future here would deadlock: show_dialog could never run on the thread that is
    // blocked.
    if (g_main_context_is_owner(g_main_context_default())) {
        // Called on the main thread itself: run the dialog in a nested loop.
        GtkFileChooserNative* dialog = build_dialog(*request);
        gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
        DialogChoice choice = choice_of(dialog, response);
        g_object_unref(dialog);
        return choice;
    }
    // The future is taken before the release, because afterwards the main thread may answer and
    // free the request at any moment. The future keeps the shared result alive without it.
    std::future<DialogChoice> answer = request->done.get_future();
    g_idle_add(show_dialog, request.release());
    return answer.get();
}

std::unique_ptr<DialogRequest> make_request(GtkWindow* parent, GtkFileChooserAction action, const std::string& title,
                                            const char* accept_label) {
    auto request = std::make_unique<DialogRequest>();
    request->parent = parent;
    request->action = action;
    request->title = title;
    request->accept_label = accept_label;
    return request;
}

}  // namespace

DialogChoice GtkDialogs::pick_folder(const std::string& title) {
    return run_dialog(make_request(parent_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, title, "選択"));
}

DialogChoice GtkDialogs::open_file(const std::string& title, const std::vector<FileFilter>& filters) {
    auto request = make_request(parent_, GTK_FILE_CHOOSER_ACTION_OPEN, title, "開く");
    request->filters = filters;
    return run_dialog(std::move(request));
}

DialogChoice GtkDialogs::save_file(const std::string& title, const std::string& suggested_name,
                                   const std::vector<FileFilter>& filters) {
    auto request = make_request(parent_, GTK_FILE_CHOOSER_ACTION_SAVE, title, "保存");
    request->suggested_name = suggested_name;
    request->filters = filters;
    return run_dialog(std::move(request));
}

}  // namespace sorumika::shell
