/*
 * Joins the components' message loop to a GLib main context through a custom GSource. Prepare and
 * Check ask app::MessageLoopTimeout whether a timer is already due and how long the poll may
 * block, and Check also asks whether the loop descriptor is readable. When either holds, GLib
 * calls Dispatch, which runs what is pending through Application().DispatchPending.
 */
#include "sonolog/toolkits/glib/MessageLoopSource.h"

#include "sonolog/platform/app/Application.h"
#include "sonolog/platform/app/MessageQueue.h"

#include <chrono>
#include <optional>

namespace sonolog::glib {
namespace {

// Base comes first, so GLib's GSource pointer and this record share one address. g_source_new
// allocates sizeof this record, which leaves room for Descriptor.
struct TMessageLoopSource {
  GSource Base;
  gpointer Descriptor;
};

// A timeout of 15 ms lets the poll block for at most 15 ms and reports not ready. No timeout gives
// -1, so the poll waits on the descriptor alone. Zero means a timer is due, so the source is ready
// without polling.
gboolean Prepare(GSource*, gint* Timeout) {
  const std::optional<std::chrono::milliseconds> timeout = app::MessageLoopTimeout();
  *Timeout = timeout ? static_cast<gint>(timeout->count()) : -1;
  return timeout && timeout->count() == 0;
}

// Runs after the poll. Either readable input or a timer that fell due while polling makes the
// source ready.
gboolean Check(GSource* Source) {
  auto* source = reinterpret_cast<TMessageLoopSource*>(Source);
  if ((g_source_query_unix_fd(Source, source->Descriptor) & G_IO_IN) != 0) return TRUE;
  const std::optional<std::chrono::milliseconds> timeout = app::MessageLoopTimeout();
  return timeout && timeout->count() == 0;
}

gboolean Dispatch(GSource*, GSourceFunc, gpointer) {
  app::Application().DispatchPending();
  return G_SOURCE_CONTINUE;
}

GSourceFuncs Functions{Prepare, Check, Dispatch, nullptr, nullptr, nullptr};

} // namespace

GSource* AttachMessageLoop(GMainContext* Context) {
  GSource* source = g_source_new(&Functions, sizeof(TMessageLoopSource));
  g_source_set_name(source, "sonolog message loop");
  // Descriptor holds the tag that g_source_add_unix_fd returns, and Check passes that tag to
  // g_source_query_unix_fd.
  reinterpret_cast<TMessageLoopSource*>(source)->Descriptor =
      g_source_add_unix_fd(source, app::MessageLoopDescriptor(), G_IO_IN);
  g_source_attach(source, Context);
  return source;
}

} // namespace sonolog::glib
