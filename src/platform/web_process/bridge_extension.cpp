// The bridge's side inside the web process: large texts between page and host travel as memory
// files handed over with page messages, never as one text message, and the page's JSON is
// parsed here, in the web process, straight from the host's bytes.
//
// In the top frame of the application's own pages (those of the app: scheme; never a page of the
// web, such as the public site in a company sign-in window) it defines the non-enumerable
// `window.__OSTRABEL_SHARED__`, which the bridge script uses:
//   take(id)        the long reply the host left under `id` for this page, parsed; given once
//                   (undefined when there is none). The host leaves it with the page message
//                   "ostrabel-reply" (the id, and a memory file holding the reply's JSON text)
//                   before it answers the call with "#reply <id>".
//   post(text, done) sends a large call's JSON text (one text, or a list of its pieces in order:
//                   texts, or ArrayBuffers holding UTF-8 text) to the host as the page message
//                   "ostrabel-call" with a memory file, written a slice at a time while the page
//                   goes on; `done(reply)` gets the reply parsed, `done(undefined, message)` a
//                   failure to carry it.
// Replies left for a page are dropped when the page's document goes.
#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/sealed_text.h"
#include "platform/shared_text.h"

using ostrabel::SharedText;

namespace {

constexpr const char* kSharedName = "__OSTRABEL_SHARED__";
constexpr const char* kReplyMessage = "ostrabel-reply";
constexpr const char* kCallMessage = "ostrabel-call";
constexpr const char* kUnreadable = "The answer of the desktop host could not be read.";

// The long replies left for each page, by id.
std::map<WebKitWebPage*, std::map<std::string, SharedText>> g_replies;

int first_fd(WebKitUserMessage* message) {
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (!fds || g_unix_fd_list_get_length(fds) < 1) return -1;
  return g_unix_fd_list_get(fds, 0, nullptr);  // a duplicate, ours to close
}

gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), kReplyMessage) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  int fd = first_fd(message);
  SharedText text = fd >= 0 ? SharedText(fd) : SharedText();
  if (fd >= 0) close(fd);
  bool kept = false;
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING) && !text.empty()) {
    g_replies[page][g_variant_get_string(parameters, nullptr)] = std::move(text);
    kept = true;
  }
  webkit_user_message_send_reply(message, webkit_user_message_new(kReplyMessage, g_variant_new_boolean(kept)));
  return TRUE;
}

// The value of a reply's JSON text in `context`; undefined when it is no JSON.
JSCValue* parsed(JSCContext* context, const SharedText& text) {
  JSCValue* value = jsc_value_new_from_json(context, text.c_str());
  if (JSCException* exception = jsc_context_get_exception(context)) {
    (void)exception;
    jsc_context_clear_exception(context);
    if (value) g_object_unref(value);
    value = nullptr;
  }
  return value ? value : jsc_value_new_undefined(context);
}

JSCValue* take_reply(char* id, gpointer data) {
  auto* page = static_cast<WebKitWebPage*>(data);
  JSCContext* context = jsc_context_get_current();
  auto replies = g_replies.find(page);
  if (!id || replies == g_replies.end()) return jsc_value_new_undefined(context);
  auto reply = replies->second.find(id);
  if (reply == replies->second.end()) return jsc_value_new_undefined(context);
  SharedText text = std::move(reply->second);
  replies->second.erase(reply);
  return parsed(context, text);
}

struct PendingCall {
  WebKitWebPage* page;
  JSCValue* done;
};

void answer(JSCValue* done, JSCValue* reply, const char* failure) {
  JSCContext* context = jsc_value_get_context(done);
  JSCValue* message = failure ? jsc_value_new_string(context, failure) : jsc_value_new_undefined(context);
  JSCValue* result = jsc_value_function_call(done, JSC_TYPE_VALUE, reply, JSC_TYPE_VALUE, message, G_TYPE_NONE);
  if (result) g_object_unref(result);
  g_object_unref(message);
}

void on_call_answered(GObject*, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<PendingCall*>(data);
  JSCContext* context = jsc_value_get_context(call->done);
  GError* error = nullptr;
  WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(call->page, result, &error);
  int fd = reply ? first_fd(reply) : -1;
  SharedText text = fd >= 0 ? SharedText(fd) : SharedText();
  if (fd >= 0) close(fd);
  if (!text.empty()) {
    JSCValue* value = parsed(context, text);
    answer(call->done, value, jsc_value_is_undefined(value) ? kUnreadable : nullptr);
    g_object_unref(value);
  } else {
    JSCValue* nothing = jsc_value_new_undefined(context);
    answer(call->done, nothing, kUnreadable);
    g_object_unref(nothing);
  }
  if (reply) g_object_unref(reply);
  if (error) g_error_free(error);
  g_object_unref(call->done);
  delete call;
}

// A large call being written into its memory file, a slice at a time: between slices the web
// process's loop runs, so the page goes on (its other calls are sent and answered) however large
// the call is. Each text piece is written whole; an ArrayBuffer holding UTF-8 text (a file the
// page read as bytes) is written as it stands, kSlice bytes at a time.
struct CallWrite {
  WebKitWebPage* page;  // held until the call is sent
  JSCValue* done;
  std::vector<JSCValue*> pieces;  // held until written
  std::size_t piece = 0;
  std::size_t offset = 0;  // within an ArrayBuffer piece
  int fd = -1;
  ~CallWrite() {
    for (JSCValue* value : pieces) g_object_unref(value);
    g_object_unref(done);
    g_object_unref(page);
    if (fd >= 0) close(fd);
  }
};

constexpr std::size_t kSlice = std::size_t{2} << 20;

// Writes the next slice; false when a piece is neither a text nor an ArrayBuffer, or could not be written.
bool write_slice(CallWrite& call) {
  JSCValue* piece = call.pieces[call.piece];
  if (jsc_value_is_array_buffer(piece)) {
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(jsc_value_array_buffer_get_data(piece, &size));
    if (!bytes) size = 0;
    const std::size_t count = std::min(kSlice, size - std::min(call.offset, size));
    if (count && !ostrabel::write_text_piece(call.fd, std::string_view(bytes + call.offset, count))) return false;
    call.offset += count;
    if (call.offset >= size) {
      ++call.piece;
      call.offset = 0;
    }
    return true;
  }
  if (!jsc_value_is_string(piece)) return false;
  GBytes* text = jsc_value_to_string_as_bytes(piece);
  gsize size = 0;
  const auto* chars = static_cast<const char*>(g_bytes_get_data(text, &size));
  const bool written = ostrabel::write_text_piece(call.fd, std::string_view(chars ? chars : "", size));
  g_bytes_unref(text);
  ++call.piece;
  return written;
}

// Sends the written call to the view; `done` hears its answer. Takes the call.
void send_call(CallWrite* call) {
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&call->fd, 1);  // takes the descriptor
  call->fd = -1;
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list(kCallMessage, nullptr, fds);
  g_object_unref(fds);
  auto* pending = new PendingCall{call->page, JSC_VALUE(g_object_ref(call->done))};
  webkit_web_page_send_message_to_view(call->page, message, nullptr, on_call_answered, pending);
  delete call;
}

// Writes slices for a few milliseconds at most, then lets the loop run; sends the call once
// every piece is written, or answers `done` with the failure to carry it.
gboolean continue_call(gpointer data) {
  auto* call = static_cast<CallWrite*>(data);
  const gint64 until = g_get_monotonic_time() + 4000;
  bool written = true;
  while (written && call->piece < call->pieces.size() && g_get_monotonic_time() < until) written = write_slice(*call);
  if (written && call->piece < call->pieces.size()) return G_SOURCE_CONTINUE;
  if (!written || !ostrabel::seal_text_file(call->fd)) {
    JSCValue* nothing = jsc_value_new_undefined(jsc_value_get_context(call->done));
    answer(call->done, nothing, kUnreadable);
    g_object_unref(nothing);
    delete call;
    return G_SOURCE_REMOVE;
  }
  send_call(call);
  return G_SOURCE_REMOVE;
}

// post(text, done): returns true when the call is on its way (`done` hears its answer, or the
// failure to carry it), false when it could not be started (`done` is then never called).
gboolean post_call(JSCValue* text, JSCValue* done, gpointer data) {
  if (!jsc_value_is_function(done)) return FALSE;
  const int fd = ostrabel::new_text_file();
  if (fd < 0) return FALSE;
  auto* page = WEBKIT_WEB_PAGE(g_object_ref(data));
  auto* call = new CallWrite{page, JSC_VALUE(g_object_ref(done)), {}, 0, 0, fd};
  if (jsc_value_is_array(text)) {
    JSCValue* length_value = jsc_value_object_get_property(text, "length");
    const int length = jsc_value_to_int32(length_value);
    g_object_unref(length_value);
    for (int i = 0; i < length; ++i)
      call->pieces.push_back(jsc_value_object_get_property_at_index(text, static_cast<guint>(i)));
  } else {
    call->pieces.push_back(JSC_VALUE(g_object_ref(text)));
  }
  // Below every source of the web view's own: its work (the page's timers, other calls and
  // their answers) comes first.
  g_idle_add_full(G_PRIORITY_LOW, continue_call, call, nullptr);
  return TRUE;
}

constexpr const char* kOwnPagesPrefix = "app://";

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  g_replies.erase(page);  // a new document: what was left for the old one goes
  const char* uri = webkit_frame_get_uri(frame);
  if (!uri || std::strncmp(uri, kOwnPagesPrefix, std::strlen(kOwnPagesPrefix)) != 0) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* shared = jsc_value_new_object(context, nullptr, nullptr);
  JSCValue* take =
      jsc_value_new_function(context, "take", G_CALLBACK(take_reply), page, nullptr, JSC_TYPE_VALUE, 1, G_TYPE_STRING);
  JSCValue* post = jsc_value_new_function(context, "post", G_CALLBACK(post_call), page, nullptr, G_TYPE_BOOLEAN, 2,
                                          JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  jsc_value_object_define_property_data(shared, "take", JSC_VALUE_PROPERTY_ENUMERABLE, take);
  jsc_value_object_define_property_data(shared, "post", JSC_VALUE_PROPERTY_ENUMERABLE, post);
  JSCValue* window = jsc_context_get_global_object(context);
  jsc_value_object_define_property_data(window, kSharedName, static_cast<JSCValuePropertyFlags>(0), shared);
  g_object_unref(window);
  g_object_unref(post);
  g_object_unref(take);
  g_object_unref(shared);
  g_object_unref(context);
}

void on_page_gone(gpointer page, GObject*) { g_replies.erase(static_cast<WebKitWebPage*>(page)); }

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
  g_object_weak_ref(G_OBJECT(page), on_page_gone, page);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
