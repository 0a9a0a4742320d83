#include "platform/gtk_printing.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <string>
#include <utility>

#include "core/host_thread.h"
#include "platform/downloads.h"

namespace ostrabel {

namespace {

// The message handler that the page's window.print() posts to.
constexpr const char* kPrintHandlerName = "ostrabelPrint";

// Injected into the page at document start: window.print() asks the host to print.
constexpr const char* kPrintScript = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ostrabelPrint;
  if (!handler) return;
  Object.defineProperty(window, 'print', {
    configurable: true,
    writable: true,
    value: function print() { handler.postMessage(''); },
  });
})();)JS";

struct Printing {
  WebKitWebView* view;  // weak: cleared when the view goes
  std::function<void(const nlohmann::json&)> report;
};

// One print to a file: where it goes and how it ended.
struct PrintJob {
  std::function<void(const nlohmann::json&)> report;
  std::filesystem::path path;
  std::string error;  // set when the operation failed
};

constexpr const char* kPrintJobKey = "ostrabel-print-job";

PrintJob* print_job(WebKitPrintOperation* operation) {
  return static_cast<PrintJob*>(g_object_get_data(G_OBJECT(operation), kPrintJobKey));
}

void on_print_failed(WebKitPrintOperation* operation, GError* error, gpointer) {
  PrintJob* job = print_job(operation);
  job->error = error && error->message ? error->message : "Printing failed.";
}

// Flushes the printed file off the main thread; the outcome is reported from the main loop.
void flush_print(GTask* task, gpointer, gpointer data, GCancellable*) {
  use_own_signal_stack();  // a thread of GLib's pool, running host code
  auto* job = static_cast<PrintJob*>(data);
  std::error_code ec;
  auto size = std::filesystem::file_size(job->path, ec);
  std::string failure = ec || size == 0 ? "Nothing was printed to " + job->path.filename().string() + "."
                                        : flush_download_file(job->path);
  if (failure.empty())
    g_task_return_boolean(task, TRUE);
  else
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", failure.c_str());
}

void on_print_flushed(GObject*, GAsyncResult* result, gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  GError* error = nullptr;
  bool ok = g_task_propagate_boolean(G_TASK(result), &error);
  job->report(download_finished_payload(kPrintFileName, job->path, ok, ok ? std::string() : error->message));
  if (error) g_error_free(error);
}

// The operation's own reference, taken when it started, goes once it has finished.
void on_print_finished(WebKitPrintOperation* operation, gpointer) {
  PrintJob* job = print_job(operation);
  if (!job->error.empty()) {
    job->report(download_finished_payload(kPrintFileName, job->path, false, job->error));
  } else {
    auto* copy = new PrintJob(*job);
    GTask* task = g_task_new(nullptr, nullptr, on_print_flushed, copy);
    g_task_set_task_data(task, copy, [](gpointer p) { delete static_cast<PrintJob*>(p); });
    g_task_run_in_thread(task, flush_print);
    g_object_unref(task);
  }
  g_object_unref(operation);
}

// Prints the view's page to a new PDF file in the download folder through GTK's file printer.
void print_to_file(WebKitWebView* view, const std::function<void(const nlohmann::json&)>& report) {
  DownloadFile file = create_download_file(download_dir(), kPrintFileName);
  if (!file.error.empty()) {
    report(download_finished_payload(kPrintFileName, {}, false, file.error));
    return;
  }
  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  auto* job = new PrintJob{report, file.path, {}};
  g_object_set_data_full(G_OBJECT(operation), kPrintJobKey, job, [](gpointer p) { delete static_cast<PrintJob*>(p); });
  g_signal_connect(operation, "failed", G_CALLBACK(on_print_failed), nullptr);
  g_signal_connect(operation, "finished", G_CALLBACK(on_print_finished), nullptr);

  GtkPrintSettings* settings = gtk_print_settings_new();
  // GTK's file printer, under the name GTK itself gives it in this language.
  gtk_print_settings_set_printer(settings, g_dgettext("gtk30", "Print to File"));
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gchar* uri = g_filename_to_uri(file.path.c_str(), nullptr, nullptr);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);
  webkit_print_operation_set_print_settings(operation, settings);
  g_object_unref(settings);
  webkit_print_operation_print(operation);  // released when it has finished
}

void on_print_requested(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
  auto* printing = static_cast<Printing*>(data);
  if (printing->view) print_to_file(printing->view, printing->report);
}

}  // namespace

void print_to_file_on_request(WebKitWebView* view, std::function<void(const nlohmann::json&)> report) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  auto* printing = new Printing{view, std::move(report)};
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&printing->view));
  g_signal_connect_data(
      content, (std::string("script-message-received::") + kPrintHandlerName).c_str(), G_CALLBACK(on_print_requested),
      printing,
      [](gpointer p, GClosure*) {
        auto* printing = static_cast<Printing*>(p);
        if (printing->view)
          g_object_remove_weak_pointer(G_OBJECT(printing->view), reinterpret_cast<gpointer*>(&printing->view));
        delete printing;
      },
      GConnectFlags(0));
  webkit_user_content_manager_register_script_message_handler(content, kPrintHandlerName);
  WebKitUserScript* script = webkit_user_script_new(kPrintScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace ostrabel
