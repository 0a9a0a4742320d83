// The framework layer on GTK 3 + WebKitGTK: the configured window with its web view, the
// `app://` scheme that serves the embedded page, the command bridge (a script-message handler
// with reply), host events, downloads, printing and automation for WebKitWebDriver.
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/application.h"
#include "app/command_router.h"
#include "core/host_thread.h"
#include "core/sealed_text.h"
#include "core/window_host.h"
#include "platform/bridge_inbox.h"
#include "platform/child_process_watch.h"
#include "platform/downloads.h"
#include "platform/embedded_assets.h"
#include "platform/framework.h"
#include "platform/gtk_drawing.h"
#include "platform/gtk_printing.h"
#include "platform/main_thread_queue.h"
#include "platform/notification_grant.h"
#include "platform/page_scripts.h"
#include "platform/shared_text.h"
#include "platform/test_file_choice.h"

namespace ostrabel {

namespace {

constexpr const char* kScheme = "app";
constexpr const char* kStartPage = "app://localhost/";

struct Window {
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // The origin of the page the view has committed to. The view's own address changes as soon as
  // a navigation starts, while the page that is leaving can still post calls; those must be
  // checked against the page that made them.
  std::string page_origin;
  std::uint64_t page_generation = 0;                             // counts the pages the view has committed to
  std::function<bool(const std::string&)> allow_navigation;      // none: every navigation goes on
  std::function<void(const std::string&)> new_window_requested;  // none: WebKit's own handling
  bool closing = false;  // its close has started: the page is settling its storage first

  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() {
    if (view) g_object_unref(view);  // the reference taken when the view was made
  }
};

struct Framework {
  Application& app;
  std::unique_ptr<CommandRouter> router;
  std::unique_ptr<BridgeInbox> inbox;  // reads the bridge's messages and hands them to the router
  WebKitWebContext* context = nullptr;
  std::vector<std::unique_ptr<Window>> windows;
  // Decided once at start (see drawing_mode.h): every web view draws the same way.
  bool composited = true;
};

// One per process, set while the event loop runs; read on the main thread only (every task of
// other threads reaches the main thread through g_main_queue, which is closed with the loop).
Framework* g_framework = nullptr;

// ---- the app:// scheme ------------------------------------------------------------------------

void serve_app_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* fw = static_cast<Framework*>(data);
  std::optional<ServedAsset> asset = serve_embedded_asset(webkit_uri_scheme_request_get_path(request));
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "The page is not part of this build.");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* body = new std::string(std::move(asset->body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset->content_type.c_str());
  if (asset->is_html)
    soup_message_headers_append(headers, "Content-Security-Policy",
                                page_csp(fw->app.context, asset->script_hashes).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// ---- replies and events on the main loop ------------------------------------------------------

gboolean run_posted_tasks(gpointer);

// GTK runs on the process's first thread, which builds this queue. Other threads wake the loop
// with an idle source: unlike g_main_context_invoke, it never runs the task on the calling
// thread, also not once the loop has ended.
MainThreadQueue g_main_queue([] { g_idle_add_full(G_PRIORITY_DEFAULT, run_posted_tasks, nullptr, nullptr); });

gboolean run_posted_tasks(gpointer) {
  g_main_queue.run_posted();
  return G_SOURCE_REMOVE;
}

// Runs `fn` on the main loop (at once when already there). After the loop has ended the function
// never runs: a late answer is dropped, as for a page that has gone away.
void on_main_loop(std::function<void()> fn) { g_main_queue.run(std::move(fn)); }

// A bridge call's reply handle and its message. WebKit objects are touched on the main thread only:
// whichever thread lets go of the last reference, the release itself runs on the main loop.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCValue* message;  // reply values are made in the message's own context
};

std::shared_ptr<PendingReply> hold_reply(WebKitScriptMessageReply* reply, JSCValue* message) {
  webkit_script_message_reply_ref(reply);
  g_object_ref(message);
  return std::shared_ptr<PendingReply>(new PendingReply{reply, message}, [](PendingReply* p) {
    on_main_loop([p] {
      webkit_script_message_reply_unref(p->reply);
      g_object_unref(p->message);
      delete p;
    });
  });
}

Window* find_window(Framework* fw, const std::string& label);

// Replies longer than this do not go back as a text message: the page's web process gets them
// in a memory file and parses them there (see bridge_extension.cpp).
constexpr std::size_t kLongReply = std::size_t{256} * 1024;
constexpr const char* kReplyMessage = "ostrabel-reply";
constexpr const char* kCallMessage = "ostrabel-call";

std::string unreadable_answer() {
  return CommandResult::failure("The answer of the desktop host could not be read.").to_wire_text();
}

// A long reply's id: 128 random bits in hexadecimal.
std::string reply_id() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  char hex[2 * sizeof bytes + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

void return_text(const std::shared_ptr<PendingReply>& pending, const std::string& text) {
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(pending->message), text.c_str());
  webkit_script_message_reply_return_value(pending->reply, value);
  g_object_unref(value);
}

// A list of descriptors holding a duplicate of the file's; null when it cannot be made.
GUnixFDList* fd_list_of(const SealedText& file) {
  GUnixFDList* fds = g_unix_fd_list_new();
  if (g_unix_fd_list_append(fds, file.fd(), nullptr) < 0) {
    g_object_unref(fds);
    return nullptr;
  }
  return fds;
}

// A long text put into a memory file, on the thread that made it (never on the main loop):
// the file, or null when none could be made.
std::shared_ptr<const SealedText> sealed_copy(const std::string& text) {
  const int fd = make_shared_text(text);
  return fd < 0 ? nullptr : std::make_shared<const SealedText>(fd, text.size());
}

// Leaves a long reply with the page's web process under a new id, then answers the message with
// "#reply <id>", which the page takes once. Only the page that called gets it: a window that
// has gone or moved to another page meanwhile gets nothing.
void leave_long_reply(const std::shared_ptr<PendingReply>& pending, const std::string& window_label,
                      std::uint64_t page_generation, const std::shared_ptr<const SealedText>& file) {
  Framework* fw = g_framework;
  Window* window = fw ? find_window(fw, window_label) : nullptr;
  if (!window || window->page_generation != page_generation) return;
  GUnixFDList* fds = file ? fd_list_of(*file) : nullptr;
  if (!fds) return return_text(pending, unreadable_answer());
  std::string id = reply_id();
  WebKitUserMessage* message =
      webkit_user_message_new_with_fd_list(kReplyMessage, g_variant_new_string(id.c_str()), fds);
  g_object_unref(fds);
  struct Left {
    std::shared_ptr<PendingReply> pending;
    std::string id;
  };
  webkit_web_view_send_message_to_page(
      window->view, message, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Left> left(static_cast<Left*>(data));
        WebKitUserMessage* answer = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        GVariant* kept = answer ? webkit_user_message_get_parameters(answer) : nullptr;
        bool ok = kept && g_variant_is_of_type(kept, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(kept);
        return_text(left->pending, ok ? "#reply " + left->id : unreadable_answer());
        if (answer) g_object_unref(answer);
      },
      new Left{pending, std::move(id)});
}

// The one-shot reply channel of a bridge message: the text goes back to the page on the main
// loop (for a call, the JSON text of {ok:true, value} or {ok:false, error}, which the bridge
// script turns into a value or a rejection); a long one is left with the page's web process in
// a memory file, made (when the command did not write its answer into one) before the main
// loop is asked, so that the main loop only passes a descriptor on.
BridgeInbox::TextReply reply_channel(WebKitScriptMessageReply* reply, JSCValue* message, const Window& window) {
  std::shared_ptr<PendingReply> pending = hold_reply(reply, message);
  return [pending, label = window.label, generation = window.page_generation](WireReply answer) {
    std::shared_ptr<const SealedText> file = std::move(answer.file);
    const bool long_text = !file && answer.text.size() > kLongReply;
    if (long_text) file = sealed_copy(answer.text);
    on_main_loop([pending, label, generation, long_text, file, text = std::move(answer.text)] {
      if (!file && !long_text) return return_text(pending, text);
      leave_long_reply(pending, label, generation, file);
    });
  };
}

// The main thread only takes the message's text out of the web view; reading it, the permission
// check and the command itself happen on the bridge inbox's threads.
gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* window = static_cast<Window*>(data);
  Framework* fw = g_framework;
  BridgeInbox::TextReply answer = reply_channel(reply, message, *window);
  if (!fw || !jsc_value_is_string(message)) {
    answer({CommandResult::failure(std::string(kUnreadableCall)).to_wire_text(), nullptr});
    return TRUE;
  }
  char* chars = jsc_value_to_string(message);
  std::string text(chars ? chars : "");
  g_free(chars);
  fw->inbox->receive(std::move(text), window->label, window->page_origin, std::move(answer));
  return TRUE;
}

// A large call the page's web process handed over in a memory file ("ostrabel-call"): the main
// loop passes the file on as it is (the inbox maps and reads it on a thread of its own), and
// its reply goes back in a memory file too.
gboolean on_page_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  if (std::string_view(webkit_user_message_get_name(message)) != kCallMessage) return FALSE;
  auto* window = static_cast<Window*>(data);
  Framework* fw = g_framework;
  g_object_ref(message);
  // Released on the main loop whichever thread lets go of it last.
  std::shared_ptr<WebKitUserMessage> held(message,
                                          [](WebKitUserMessage* m) { on_main_loop([m] { g_object_unref(m); }); });
  auto answer = [held](WireReply reply) {
    std::shared_ptr<const SealedText> file = reply.file ? std::move(reply.file) : sealed_copy(reply.text);
    on_main_loop([held, file] {
      GUnixFDList* fds = file ? fd_list_of(*file) : nullptr;
      WebKitUserMessage* answer_message = nullptr;
      if (fds) {
        answer_message = webkit_user_message_new_with_fd_list(kReplyMessage, nullptr, fds);
        g_object_unref(fds);
      } else {
        answer_message = webkit_user_message_new(kReplyMessage, nullptr);  // the page says it could not read it
      }
      webkit_user_message_send_reply(held.get(), answer_message);
    });
  };
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  int fd = fds && g_unix_fd_list_get_length(fds) == 1 ? g_unix_fd_list_get(fds, 0, nullptr) : -1;
  if (!fw || fd < 0) {
    if (fd >= 0) close(fd);
    answer({CommandResult::failure(std::string(kUnreadableCall)).to_wire_text(), nullptr});
    return TRUE;
  }
  fw->inbox->receive_whole(fd, window->label, window->page_origin, std::move(answer));
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* window = static_cast<Window*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  window->page_origin = origin_of(uri ? uri : "");
  ++window->page_generation;  // long replies of calls the page that left made are not left for this one
}

// Delivers a host event to the windows that may receive host events, every one of them or only
// the one labelled `only_label`. Callable from any thread; does nothing once the framework has ended.
void deliver_event(const std::string& event, const nlohmann::ordered_json& payload,
                   std::optional<std::string> only_label) {
  std::string script =
      event_dispatch_script(event, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  on_main_loop([script = std::move(script), only_label = std::move(only_label)] {
    Framework* fw = g_framework;
    if (!fw) return;
    for (auto& w : fw->windows)
      if ((!only_label || w->label == *only_label) && receives_host_events(fw->app.context, w->label, w->page_origin))
        webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

void emit_event(const std::string& event, const nlohmann::ordered_json& payload) {
  deliver_event(event, payload, std::nullopt);
}

// ---- downloads ----------------------------------------------------------------------------------
// Every download of a page goes to a file that the host creates itself (never through a link at
// that name), and the window that started it hears how it ended: `desktop-download-finished`
// with the name the page asked for, the final path, whether the file is complete on disk, and why
// not. A page can therefore wait for a copy to be really saved before it goes on.

struct DownloadRecord {
  std::string window_label;    // the window whose page started the download
  std::string name;            // the file name the page asked for
  std::filesystem::path path;  // the file made for it; empty until then
  std::string error;           // the host's own reason, when it stopped the download itself
  bool failed = false;
};

constexpr const char* kDownloadRecordKey = "ostrabel-download";

DownloadRecord* download_record(WebKitDownload* download) {
  return static_cast<DownloadRecord*>(g_object_get_data(G_OBJECT(download), kDownloadRecordKey));
}

std::string window_label_of(WebKitWebView* view) {
  Framework* fw = g_framework;
  if (!fw || !view) return {};
  for (auto& w : fw->windows)
    if (w->view == view) return w->label;
  return {};
}

void report_download(const DownloadRecord& record, bool ok, const std::string& error) {
  if (record.window_label.empty()) return;
  deliver_event(std::string(kDownloadFinishedEvent), download_finished_payload(record.name, record.path, ok, error),
                record.window_label);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  DownloadRecord* record = download_record(download);
  record->name = suggested ? suggested : "";
  if (record->window_label.empty()) record->window_label = window_label_of(webkit_download_get_web_view(download));
  DownloadFile file = create_download_file(download_dir(), safe_download_name(record->name));
  if (!file.error.empty()) {
    record->error = file.error;
    webkit_download_cancel(download);  // "failed" and "finished" follow and report it
    return TRUE;
  }
  record->path = file.path;
  gchar* uri = g_filename_to_uri(file.path.c_str(), nullptr, nullptr);
  webkit_download_set_allow_overwrite(download, TRUE);  // the file is the new, empty one made above
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_download_failed(WebKitDownload* download, GError* error, gpointer) {
  DownloadRecord* record = download_record(download);
  record->failed = true;
  if (record->error.empty()) record->error = error && error->message ? error->message : "The download failed.";
}

// Flushes the finished file off the main thread, then reports it from the main loop.
void flush_then_report(GTask* task, gpointer, gpointer data, GCancellable*) {
  use_own_signal_stack();  // a thread of GLib's pool, running host code
  auto* record = static_cast<DownloadRecord*>(data);
  std::string failure = flush_download_file(record->path);
  if (failure.empty())
    g_task_return_boolean(task, TRUE);
  else
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", failure.c_str());
}

void on_flushed(GObject*, GAsyncResult* result, gpointer data) {
  auto* record = static_cast<DownloadRecord*>(data);
  GError* error = nullptr;
  bool ok = g_task_propagate_boolean(G_TASK(result), &error);
  report_download(*record, ok, ok ? std::string() : std::string(error->message));
  if (error) g_error_free(error);
}

void on_download_finished(WebKitDownload* download, gpointer) {
  DownloadRecord* record = download_record(download);
  if (record->failed || record->path.empty()) {
    // A name the host created but WebKit could not fill is no copy: it does not stay behind.
    struct stat st {};
    if (!record->path.empty() && ::lstat(record->path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      ::unlink(record->path.c_str());
    report_download(*record, false, record->error);
    return;
  }
  auto* copy = new DownloadRecord(*record);
  GTask* task = g_task_new(nullptr, nullptr, on_flushed, copy);
  g_task_set_task_data(task, copy, [](gpointer p) { delete static_cast<DownloadRecord*>(p); });
  g_task_run_in_thread(task, flush_then_report);
  g_object_unref(task);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  auto* record = new DownloadRecord;
  record->window_label = window_label_of(webkit_download_get_web_view(download));
  g_object_set_data_full(G_OBJECT(download), kDownloadRecordKey, record,
                         [](gpointer p) { delete static_cast<DownloadRecord*>(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), nullptr);
}

// ---- automation -------------------------------------------------------------------------------

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto* fw = static_cast<Framework*>(data);
  return fw->windows.empty() ? nullptr : fw->windows.front()->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* fw = static_cast<Framework*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, fw->app.context.product.name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), fw);
}

// ---- windows ----------------------------------------------------------------------------------

// Tests show the company windows a loopback stand-in of the public web site: its certificate is
// trusted for its host alone (only under automation is a certificate file set).
void trust_company_site_certificate(WebKitWebContext* context, const CompanySite& site) {
  if (site.certificate_file.empty()) return;
  std::string host = company_site_host(site);
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_file(site.certificate_file.c_str(), &error);
  if (!certificate || host.empty()) {
    std::fprintf(stderr, "The company site's test certificate is not used: %s\n",
                 error ? error->message : "the site has no https origin");
    g_clear_error(&error);
    if (certificate) g_object_unref(certificate);
    return;
  }
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, host.c_str());
  g_object_unref(certificate);
}

std::string open_with_system(const std::string& url) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
  std::string message = "Could not open " + url + ": " + (error ? error->message : "no program for it");
  if (error) g_error_free(error);
  return message;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* window = static_cast<Window*>(data);
  bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !new_window) return FALSE;
  if (new_window ? !window->new_window_requested : !window->allow_navigation) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string url = uri ? uri : "";
  if (new_window) {
    window->new_window_requested(url);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (window->allow_navigation(url)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// ---- notifications ------------------------------------------------------------------------------
// The page may show desktop notifications once the user has said yes. The answer is asked once,
// kept in the data folder, and handed to the web engine at start, so that the page reads it
// (`Notification.permission`) from its first moment.

GList* app_origin_list() { return g_list_append(nullptr, webkit_security_origin_new_for_uri(kStartPage)); }

void on_initialize_notification_permissions(WebKitWebContext* context, gpointer data) {
  auto* fw = static_cast<Framework*>(data);
  std::optional<bool> grant = read_notification_grant(fw->app.data_dir);
  if (!grant) return;
  GList* origins = app_origin_list();
  webkit_web_context_initialize_notification_permissions(context, *grant ? origins : nullptr,
                                                         *grant ? nullptr : origins);
  g_list_free_full(origins, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

struct PendingPermission {
  WebKitPermissionRequest* request;
  std::filesystem::path data_dir;
};

void on_notification_answer(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingPermission*>(data);
  bool granted = response == GTK_RESPONSE_YES;
  std::string failure = write_notification_grant(pending->data_dir, granted);
  if (!failure.empty()) std::fprintf(stderr, "The notification answer could not be kept: %s\n", failure.c_str());
  if (granted)
    webkit_permission_request_allow(pending->request);
  else
    webkit_permission_request_deny(pending->request);
  g_object_unref(pending->request);
  delete pending;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  auto* window = static_cast<Window*>(data);
  Framework* fw = g_framework;
  if (!fw || !WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;  // WebKit's own answer: no
  if (std::optional<bool> grant = read_notification_grant(fw->app.data_dir)) {
    if (*grant)
      webkit_permission_request_allow(request);
    else
      webkit_permission_request_deny(request);
    return TRUE;
  }
  GtkWidget* dialog =
      gtk_message_dialog_new(GTK_WINDOW(window->window), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO,
                             "Allow %s to show desktop notifications?", fw->app.context.product.name.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog),
                                           "Reminders of scheduled work appear while the program is open.");
  auto* pending = new PendingPermission{WEBKIT_PERMISSION_REQUEST(g_object_ref(request)), fw->app.data_dir};
  g_signal_connect(dialog, "response", G_CALLBACK(on_notification_answer), pending);
  gtk_widget_show(dialog);
  return TRUE;
}

// ---- closing a window --------------------------------------------------------------------------
// What a page stores in localStorage travels from its web process to WebKit's network process,
// which writes it; a web process torn down with its window can drop what is still on the way.
// So before a window goes, its page makes one IndexedDB call: it travels the same way and is
// answered only after everything the page sent before it has arrived. Then the window closes.
// A page that does not answer (busy for good, or already gone) closes after a short limit.
constexpr guint kStorageSettleLimitMs = 3000;
constexpr const char* kStorageSettleScript =
    "return (typeof indexedDB === 'undefined' || !indexedDB.databases) ? true"
    " : indexedDB.databases().then(() => true, () => true);";

struct ClosingWindow {
  GtkWidget* widget;  // a reference of its own, until the window is destroyed
  GCancellable* cancellable = g_cancellable_new();
  guint limit = 0;

  void close_now() {
    if (!widget) return;
    gtk_widget_destroy(widget);
    g_object_unref(widget);
    widget = nullptr;
  }
};

void close_after_storage_settles(Window* window) {
  if (window->closing) return;
  window->closing = true;
  auto* closing = new ClosingWindow{GTK_WIDGET(g_object_ref(window->window))};
  closing->limit = g_timeout_add(
      kStorageSettleLimitMs,
      +[](gpointer data) -> gboolean {
        auto* closing = static_cast<ClosingWindow*>(data);
        closing->limit = 0;
        g_cancellable_cancel(closing->cancellable);  // its answer comes now, as cancelled
        return G_SOURCE_REMOVE;
      },
      closing);
  webkit_web_view_call_async_javascript_function(
      window->view, kStorageSettleScript, -1, nullptr, nullptr, nullptr, closing->cancellable,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        auto* closing = static_cast<ClosingWindow*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (value) g_object_unref(value);
        g_clear_error(&error);
        if (closing->limit) g_source_remove(closing->limit);
        closing->close_now();
        g_object_unref(closing->cancellable);
        delete closing;
      },
      closing);
}

// The web view asks to be closed (the page's window.close(), or a WebDriver client closing the
// window): the window closes with it, as when the user closes it, once the view's own signal has
// ended and the page's storage has settled.
void on_view_close(WebKitWebView*, gpointer data) { close_after_storage_settles(static_cast<Window*>(data)); }

// The user closes the window: the same way, once the page's storage has settled.
gboolean on_window_delete(GtkWidget*, GdkEvent*, gpointer data) {
  close_after_storage_settles(static_cast<Window*>(data));
  return TRUE;
}

void on_window_destroyed(GtkWidget* widget, gpointer) {
  Framework* fw = g_framework;
  if (!fw) return;
  std::erase_if(fw->windows, [widget](const std::unique_ptr<Window>& w) {
    if (w->window != widget) return false;
    // The web view and its content manager can outlive this record (automation keeps a reference):
    // they must not call back into it.
    g_signal_handlers_disconnect_by_data(w->view, w.get());
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(w->view), w.get());
    return true;
  });
  if (fw->windows.empty()) gtk_main_quit();  // the last window has closed
}

// Builds a window with its web view, the bridge and the page scripts, and shows `request.url`.
Window* create_window(Framework* fw, const WindowRequest& request) {
  auto window = std::make_unique<Window>();
  window->label = request.label;
  window->allow_navigation = request.allow_navigation;
  window->new_window_requested = request.new_window_requested;

  // Only the application's own windows get the page scripts and the command bridge: a window on
  // the public web site (a company sign-in window) has no way to reach the host.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (request.command_bridge) {
    std::vector<std::string_view> scripts = {bridge_script()};
    if (fw->app.link_opener) scripts.push_back(link_opener_script());
    if (!fw->composited) scripts.push_back(plain_effects_script());
    for (std::string_view source : scripts) {
      std::string text(source);
      WebKitUserScript* script = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, script);
      webkit_user_script_unref(script);
    }
    std::string handler(kBridgeHandlerName);
    g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(), G_CALLBACK(on_bridge_message),
                     window.get());
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), nullptr)) {
      g_object_unref(content);
      throw FrameworkError(FrameworkError::Stage::window, "the command bridge could not be registered");
    }
  }

  window->view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", fw->context, "user-content-manager", content,
                                   "is-controlled-by-automation", fw->app.automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  g_object_ref(window->view);  // kept until this record goes, so that its handlers can be taken off
  WebKitSettings* settings = webkit_web_view_get_settings(window->view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  if (!fw->composited)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(window->view, "decide-policy", G_CALLBACK(on_decide_policy), window.get());
  g_signal_connect(window->view, "permission-request", G_CALLBACK(on_permission_request), window.get());
  g_signal_connect(window->view, "load-changed", G_CALLBACK(on_load_changed), window.get());
  g_signal_connect(window->view, "close", G_CALLBACK(on_view_close), window.get());
  if (request.command_bridge)
    g_signal_connect(window->view, "user-message-received", G_CALLBACK(on_page_message), window.get());
  // A view driven by automation never prints when its page asks: there the page prints to a PDF
  // in the download folder, reported like a download.
  if (fw->app.automation)
    print_to_file_on_request(window->view, [label = window->label](const nlohmann::json& payload) {
      deliver_event(std::string(kDownloadFinishedEvent), payload, label);
    });

  window->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window->window), request.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window->window), request.width, request.height);
  GdkGeometry hints{};
  hints.min_width = request.min_width;
  hints.min_height = request.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window->window), GTK_WIDGET(window->view));
  g_signal_connect(window->window, "delete-event", G_CALLBACK(on_window_delete), window.get());
  g_signal_connect(window->window, "destroy", G_CALLBACK(on_window_destroyed), nullptr);

  webkit_web_view_load_uri(window->view, request.url.c_str());
  gtk_widget_show_all(window->window);
  gtk_widget_grab_focus(GTK_WIDGET(window->view));
  fw->windows.push_back(std::move(window));
  return fw->windows.back().get();
}

Window* find_window(Framework* fw, const std::string& label) {
  for (auto& w : fw->windows)
    if (w->label == label) return w.get();
  return nullptr;
}

// Runs `fn` on the main loop and waits for its result; `fallback` when the loop has ended or does
// not get to it in time.
template <typename T>
T on_main_loop_and_wait(std::function<T()> fn, T fallback) {
  if (g_main_queue.on_main_thread()) return g_main_queue.closed() ? fallback : fn();
  // Only the task holds the promise: a task dropped because the loop has ended breaks it, and
  // the wait ends at once.
  auto result = std::make_shared<std::promise<T>>();
  std::future<T> future = result->get_future();
  on_main_loop([fn = std::move(fn), result = std::move(result)] { result->set_value(fn()); });
  if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return fallback;
  try {
    return future.get();
  } catch (const std::future_error&) {
    return fallback;
  }
}

// ---- the end ----------------------------------------------------------------------------------
// What pages store in the web view (localStorage, IndexedDB) is held by WebKit's network process,
// which writes it to disk a moment after the page stored it, and at the latest once the program
// has let go of it. Were the program to end first, that process would finish on its own, after
// the program is gone: killed with it (a session ending, a process group stopped), or read by a
// program started again at once, the last changes would be lost. So when the last window has
// closed, the program lets go of the web engine and ends after the network process has ended.

// WebKit's network process ends at most ten seconds after losing the program; the program waits
// a little longer than that, never for ever.
constexpr guint kWebStorageEndLimitSeconds = 15;
constexpr const char* kNetworkProcessName = "WebKitNetworkProcess";

struct ProcessEnds {
  GMainLoop* loop;
  std::vector<ProcessEndWatch> watches;
  bool all_ended() const {
    for (const ProcessEndWatch& watch : watches)
      if (!watch.ended()) return false;
    return true;
  }
};

// Runs the loop (WebKit's work of letting go happens on it) until every watched process has
// ended, or the limit has passed.
void wait_for_process_ends(std::vector<ProcessEndWatch> watches, guint limit_seconds) {
  ProcessEnds ends{g_main_loop_new(nullptr, FALSE), std::move(watches)};
  std::vector<GSource*> sources;
  for (const ProcessEndWatch& watch : ends.watches) {
    GSource* source = g_unix_fd_source_new(watch.fd(), G_IO_IN);
    g_source_set_callback(source, G_SOURCE_FUNC(+[](gint, GIOCondition, gpointer data) -> gboolean {
                            auto* ends = static_cast<ProcessEnds*>(data);
                            if (ends->all_ended()) g_main_loop_quit(ends->loop);
                            return G_SOURCE_REMOVE;
                          }),
                          &ends, nullptr);
    sources.push_back(source);
  }
  GSource* limit = g_timeout_source_new_seconds(limit_seconds);
  g_source_set_callback(
      limit,
      +[](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      ends.loop, nullptr);
  sources.push_back(limit);
  for (GSource* source : sources) g_source_attach(source, nullptr);
  if (!ends.all_ended()) g_main_loop_run(ends.loop);
  for (GSource* source : sources) {
    g_source_destroy(source);
    g_source_unref(source);
  }
  g_main_loop_unref(ends.loop);
}

void end_web_engine(Framework& fw) {
  std::vector<ProcessEndWatch> network = watch_children_named(::getpid(), kNetworkProcessName);
  fw.windows.clear();
  g_clear_object(&fw.context);  // the views are gone: this lets go of the network process
  wait_for_process_ends(std::move(network), kWebStorageEndLimitSeconds);
}

class GtkWindowHost : public WindowHost {
 public:
  Presented present(const std::string& label) override {
    return on_main_loop_and_wait<Presented>(
        [label] {
          Framework* fw = g_framework;
          Window* w = fw ? find_window(fw, label) : nullptr;
          if (!w) return Presented::missing;
          gtk_widget_show(w->window);
          if (!gtk_widget_get_visible(w->window)) return Presented::show_failed;
          gtk_window_present(GTK_WINDOW(w->window));
          return Presented::shown;
        },
        Presented::show_failed);
  }

  bool open(const WindowRequest& request, std::string& error) override {
    auto outcome = on_main_loop_and_wait<std::string>(
        [request]() -> std::string {
          Framework* fw = g_framework;
          if (!fw) return "the application is not running";
          if (find_window(fw, request.label)) return "a window labelled " + request.label + " already exists";
          try {
            create_window(fw, request);
            return {};
          } catch (const std::exception& e) {
            return e.what();
          }
        },
        "the window could not be created in time");
    error = outcome;
    return outcome.empty();
  }

  std::string open_with_system(const std::string& url) override {
    return on_main_loop_and_wait<std::string>([url] { return ::ostrabel::open_with_system(url); },
                                              "the address could not be opened in time");
  }
};

// ---- the file chooser ---------------------------------------------------------------------------
// GTK's native chooser (the desktop portal's where there is one), modal over the calling window.
// The command waiting for it runs on a worker thread and waits as long as the user takes.

using ChoiceAnswer = std::promise<std::optional<ChosenPath>>;

struct PendingChoice {
  std::shared_ptr<ChoiceAnswer> answer;
  std::uint64_t page = 0;
};

void on_file_chosen(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PendingChoice> pending(static_cast<PendingChoice*>(data));
  std::optional<ChosenPath> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = ChosenPath{std::filesystem::path(file), pending->page};
      g_free(file);
    }
  }
  pending->answer->set_value(std::move(chosen));
  g_object_unref(dialog);
}

// Main thread: shows the chooser for the request, or answers at once (no window, or tests).
void show_file_chooser(const FileChoiceRequest& request, std::shared_ptr<ChoiceAnswer> answer,
                       const std::optional<std::filesystem::path>& test_answers) {
  Framework* fw = g_framework;
  Window* window = fw ? find_window(fw, request.window_label) : nullptr;
  if (!window) return answer->set_value(std::nullopt);
  if (test_answers) {
    std::optional<std::filesystem::path> path = read_test_file_choice(*test_answers);
    if (!path) return answer->set_value(std::nullopt);
    return answer->set_value(ChosenPath{*path, window->page_generation});
  }
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(request.title.c_str(), GTK_WINDOW(window->window),
                                                              GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, request.filter_name.c_str());
  for (const std::string& pattern : request.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
  for (const std::string& type : request.content_types) gtk_file_filter_add_mime_type(filter, type.c_str());
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);  // takes the filter
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  auto* pending = new PendingChoice{std::move(answer), window->page_generation};
  g_signal_connect(chooser, "response", G_CALLBACK(on_file_chosen), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

class GtkFileChooser : public FileChooser {
 public:
  explicit GtkFileChooser(std::optional<std::filesystem::path> test_answers) : test_answers_(std::move(test_answers)) {}

  std::optional<ChosenPath> choose(const FileChoiceRequest& request) override {
    if (g_main_queue.on_main_thread()) return std::nullopt;  // it would wait for itself
    auto answer = std::make_shared<ChoiceAnswer>();
    std::future<std::optional<ChosenPath>> chosen = answer->get_future();
    on_main_loop(
        [request, answer = std::move(answer), test = test_answers_] { show_file_chooser(request, answer, test); });
    // However long the user takes; once the loop has ended no answer comes (a task dropped
    // unrun breaks its promise, a chooser still open never answers), and the wait ends.
    while (chosen.wait_for(std::chrono::milliseconds(250)) != std::future_status::ready)
      if (g_main_queue.closed()) return std::nullopt;
    try {
      return chosen.get();
    } catch (const std::future_error&) {
      return std::nullopt;
    }
  }

  std::optional<std::uint64_t> current_page(const std::string& window_label) override {
    return on_main_loop_and_wait<std::optional<std::uint64_t>>(
        [window_label]() -> std::optional<std::uint64_t> {
          Framework* fw = g_framework;
          Window* window = fw ? find_window(fw, window_label) : nullptr;
          if (!window) return std::nullopt;
          return window->page_generation;
        },
        std::nullopt);
  }

 private:
  const std::optional<std::filesystem::path> test_answers_;
};

}  // namespace

std::unique_ptr<WindowHost> make_window_host() { return std::make_unique<GtkWindowHost>(); }

std::unique_ptr<FileChooser> make_file_chooser(std::optional<std::filesystem::path> test_answers) {
  return std::make_unique<GtkFileChooser>(std::move(test_answers));
}

void run_framework(Application& app) {
  if (!gtk_init_check(nullptr, nullptr))
    throw FrameworkError(FrameworkError::Stage::start, "no display is available (set DISPLAY, or run under Xvfb)");
  g_set_prgname(app.context.product.identifier.c_str());
  g_set_application_name(app.context.product.name.c_str());

  Framework fw{app, nullptr, nullptr, nullptr, {}, true};
  // Before the web engine starts: the probe's context is made and gone before WebKit makes its own.
  const DrawingMode drawing = choose_drawing_mode(probe_drawing());
  fw.composited = drawing.composited;
  std::fprintf(stderr, "Windows %s\n", drawing.reason.c_str());
  g_framework = &fw;
  // However this ends (the loop ended, or a window could not be made): from then on nothing
  // posted by another thread runs (late replies and events are dropped), no call is read or
  // handled any more, and the framework's state is never reached again.
  struct Ending {
    Framework& fw;
    bool done = false;
    void now() {
      if (done) return;
      done = true;
      g_main_queue.close();
      if (fw.inbox) fw.inbox->stop();
      g_framework = nullptr;
    }
    ~Ending() { now(); }
  } ending{fw};
  // Calls are handled away from the main thread; the system's opener still runs on it.
  fw.router = std::make_unique<CommandRouter>(app.context, *app.dispatcher, *app.sql, [&app](const std::string& url) {
    return app.window_host->open_with_system(url);
  });
  fw.inbox = std::make_unique<BridgeInbox>(
      [router = fw.router.get()](CommandCall&& call, const std::string& origin) {
        router->handle(std::move(call), origin);
      },
      [&app](std::string_view command, const std::string& label, const std::string& origin) {
        return app.context.permissions.allows(command, label, origin);
      });
  app.emit_event = emit_event;

  // The web view's own storage (localStorage, IndexedDB) lives in the data folder too.
  std::filesystem::path web_data = app.data_dir / "webview";
  WebKitWebsiteDataManager* data_manager =
      webkit_website_data_manager_new("base-data-directory", (web_data / "data").c_str(), "base-cache-directory",
                                      (web_data / "cache").c_str(), nullptr);
  fw.context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  webkit_web_context_register_uri_scheme(fw.context, kScheme, serve_app_scheme, &fw, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(fw.context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  g_signal_connect(fw.context, "download-started", G_CALLBACK(on_download_started), nullptr);
  g_signal_connect(fw.context, "initialize-notification-permissions",
                   G_CALLBACK(on_initialize_notification_permissions), &fw);
  // The bridge's side in the web process lives beside the executable.
  std::error_code exe_error;
  std::filesystem::path extensions =
      std::filesystem::read_symlink("/proc/self/exe", exe_error).parent_path() / "web-extensions";
  webkit_web_context_set_web_extensions_directory(fw.context, extensions.c_str());
  webkit_web_context_set_automation_allowed(fw.context, app.automation ? TRUE : FALSE);
  trust_company_site_certificate(fw.context, app.company_site);
  if (app.automation) g_signal_connect(fw.context, "automation-started", G_CALLBACK(on_automation_started), &fw);

  const std::vector<std::uint8_t>& icon = app.context.window_icon;
  if (icon.size() == std::size_t{kWindowIconSize} * kWindowIconSize * 4) {
    GBytes* pixels = g_bytes_new(icon.data(), icon.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, kWindowIconSize, kWindowIconSize,
                                                  kWindowIconSize * 4);
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(pixels);
  }
  for (const WindowConfig& config : app.context.windows) {
    WindowRequest request;
    request.label = config.label;
    request.url = std::string(kStartPage) + (config.page == "index.html" ? "" : config.page);
    request.title = config.title;
    request.width = config.width;
    request.height = config.height;
    request.min_width = config.min_width;
    request.min_height = config.min_height;
    request.command_bridge = true;
    // A link to the outside world never replaces the application: the address goes to the
    // opener's check and the window stays where it is.
    request.allow_navigation = [&app](const std::string& url) {
      if (!is_outside_address(url)) return true;
      std::string failure = opener_scope_allows(app.context, url) ? open_with_system(url) : opener_refusal(url);
      if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
      return false;
    };
    create_window(&fw, request);
  }
  if (app.setup) app.setup(app);

  gtk_main();
  ending.now();
  end_web_engine(fw);
}

}  // namespace ostrabel
