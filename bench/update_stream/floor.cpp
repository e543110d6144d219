// The floor: a bare WebKitGTK window whose page hands the same base64 strings to a native
// reply-capable message handler, which reads each string and answers its length. Prints
// one line "floor <ms> <raw bytes> <text bytes>" and exits.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace update_stream {
// The script that does the timing. It uses prepare, sendChunk and finish, which main defines ahead
// of it in the same script element.
extern const std::string_view kStreamPage;
}

namespace {

// The reply settles the promise that postMessage gave the page. strlen walks the whole string, so
// the text is really read, and for base64 the byte count equals the character count. The context
// is borrowed from the value and is not freed here.
gboolean on_chunk(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                  gpointer) {
  g_autofree char* text = jsc_value_to_string(value);
  JSCContext* ctx = jsc_value_get_context(value);
  g_autoptr(JSCValue) answer = jsc_value_new_number(ctx, static_cast<double>(strlen(text)));
  webkit_script_message_reply_return_value(reply, answer);
  return TRUE;
}

// The page has already turned its result into JSON text, so it is printed unchanged after "floor
// ". Quitting the main loop lets main return.
gboolean on_done(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                 gpointer) {
  g_autofree char* json = jsc_value_to_string(value);
  std::printf("floor %s\n", json);
  std::fflush(stdout);
  g_autoptr(JSCValue) null_value = jsc_value_new_null(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, null_value);
  gtk_main_quit();
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  // Handlers are connected before the names are registered, so no message can arrive while nobody
  // listens.
  g_signal_connect(ucm, "script-message-with-reply-received::chunk", G_CALLBACK(on_chunk), nullptr);
  g_signal_connect(ucm, "script-message-with-reply-received::done", G_CALLBACK(on_done), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "chunk", nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "done", nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(ucm);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  std::string page =
      "<!doctype html><script>"
      "const prepare = async () => {};"
      "const sendChunk = (t) => window.webkit.messageHandlers.chunk.postMessage(t);"
      "const finish = (r) => window.webkit.messageHandlers.done.postMessage(JSON.stringify(r));\n";
  page += update_stream::kStreamPage;
  page += "</script>";
  // The base address gives the page an https origin in place of about:blank.
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), "https://floor.invalid/");
  gtk_main();
  return 0;
}
