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
//                   texts, or ArrayBuffers holding UTF-8 text) to the host as the page message "ostrabel-call" with a
//                   memory file; `done(reply)` gets the reply parsed, `done(undefined, message)`
//                   a failure to carry it.
// Replies left for a page are dropped when the page's document goes.
#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <map>
#include <string>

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

// Writes one piece of the page at the memory file's end: a text, or an ArrayBuffer holding
// UTF-8 text (a file the page read as bytes), written as it stands; false when it is neither or
// could not be written.
bool write_piece(int fd, JSCValue* piece) {
  if (jsc_value_is_array_buffer(piece)) {
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(jsc_value_array_buffer_get_data(piece, &size));
    return ostrabel::write_text_piece(fd, std::string_view(bytes ? bytes : "", bytes ? size : 0));
  }
  if (!jsc_value_is_string(piece)) return false;
  GBytes* bytes = jsc_value_to_string_as_bytes(piece);
  gsize size = 0;
  const auto* chars = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  const bool written = ostrabel::write_text_piece(fd, std::string_view(chars ? chars : "", size));
  g_bytes_unref(bytes);
  return written;
}

// The call's text, or its pieces in order, in a new sealed memory file; -1 when it could not be made.
int call_file(JSCValue* text) {
  const int fd = ostrabel::new_text_file();
  if (fd < 0) return -1;
  bool written = true;
  if (jsc_value_is_array(text)) {
    JSCValue* length_value = jsc_value_object_get_property(text, "length");
    const int length = jsc_value_to_int32(length_value);
    g_object_unref(length_value);
    for (int i = 0; written && i < length; ++i) {
      JSCValue* piece = jsc_value_object_get_property_at_index(text, static_cast<guint>(i));
      written = write_piece(fd, piece);
      g_object_unref(piece);
    }
  } else {
    written = write_piece(fd, text);
  }
  if (!written || !ostrabel::seal_text_file(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

// post(text, done): returns true when the call went out, false when it could not be sent
// (`done` is then never called).
gboolean post_call(JSCValue* text, JSCValue* done, gpointer data) {
  if (!jsc_value_is_function(done)) return FALSE;
  int fd = call_file(text);
  if (fd < 0) return FALSE;
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list(kCallMessage, nullptr, fds);
  g_object_unref(fds);
  auto* page = static_cast<WebKitWebPage*>(data);
  webkit_web_page_send_message_to_view(page, message, nullptr, on_call_answered,
                                       new PendingCall{page, JSC_VALUE(g_object_ref(done))});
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
