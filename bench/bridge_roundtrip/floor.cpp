// The floor: a bare WebKitGTK web view with one reply-capable script message handler in the
// page's own world, nothing else. Small calls post an object and get null at once; the big
// ones post the raw string, read natively.
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "timings.h"

namespace bridge_bench {
// Loads the shared benchmark page into a plain web view, stamps the arrival of its messages and
// prints the figures. main puts kRoundTrips and kBlobs in front of the page script as constants,
// then runs the GTK loop. on_message tells the calls apart by value type alone: a string is a
// blob, null ends the run, and any other value is a ping.
extern const std::string_view kBenchPage;
}

using namespace bridge_bench;

namespace {

Timings timings;

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer) {
  JSCContext* context = jsc_value_get_context(value);
  if (jsc_value_is_string(value)) {
    // Stamped before the string is converted, while last_blob_read is stamped after, so the
    // measured span includes the native read of the last blob.
    timings.blobs.push_back(Clock::now());
    g_autofree char* text = jsc_value_to_string(value);
    timings.last_blob_read = Clock::now();
    g_autoptr(JSCValue) size = jsc_value_new_number(context, static_cast<double>(strlen(text)));
    webkit_script_message_reply_return_value(reply, size);
  } else if (jsc_value_is_null(value)) {
    timings.print("floor");
    // This only asks the main loop to stop; the handler still answers the page before gtk_main
    // returns.
    gtk_main_quit();
    g_autoptr(JSCValue) null = jsc_value_new_null(context);
    webkit_script_message_reply_return_value(reply, null);
  } else {
    timings.pings.push_back(Clock::now());
    g_autoptr(JSCValue) null = jsc_value_new_null(context);
    webkit_script_message_reply_return_value(reply, null);
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  g_autoptr(WebKitUserContentManager) ucm = webkit_user_content_manager_new();
  // Connected before the handler is registered, so no message can arrive unheard. The detail after
  // the colons must equal the registered name.
  g_signal_connect(ucm, "script-message-with-reply-received::floor", G_CALLBACK(on_message),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "floor", nullptr);
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", ucm, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  std::string page = "<!doctype html><script>const ROUND_TRIPS = " + std::to_string(kRoundTrips) +
                     ", BLOBS = " + std::to_string(kBlobs) + ";\n" + std::string(kBenchPage) +
                     R"(
const h = window.webkit.messageHandlers.floor;
runBench((cmd, args) => cmd === 'blob' ? h.postMessage(args.data) : h.postMessage({c: cmd, a: args}),
         () => h.postMessage(null))
    .catch(() => h.postMessage(null));
</script>)";
  webkit_web_view_load_html(view, page.c_str(), "https://floor.invalid/");
  gtk_main();
  return 0;
}
