#pragma once
// The components' message loop inside GLib's: a GSource that dispatches the
// components' messages and timers whenever the loop descriptor is readable
// or the next timer is due (app::MessageLoopDescriptor), in a GMainContext
// of the application's (GTK's, GStreamer's, its own). Link Sonolog::glib
// (pkg-config: sonolog-glib).
//
//   GSource* source = sonolog::glib::AttachMessageLoop(nullptr);  // the default context
//   g_main_loop_run(loop);
//   g_source_destroy(source);
//   g_source_unref(source);
//
// The context must be iterated on the owner thread: the one that creates
// and uses the components. Handlers run inside the source's dispatch, with
// the application's exception rules (app::TApplication::HandleException).

#include <glib.h>

namespace sonolog::glib {

// Creates the source, attaches it to Context (nullptr: the default
// context) at G_PRIORITY_DEFAULT and returns it, with a reference that the
// caller owns: g_source_destroy detaches it, g_source_unref releases it.
GSource* AttachMessageLoop(GMainContext* Context);

} // namespace sonolog::glib
