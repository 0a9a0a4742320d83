#pragma once
// Reads, on GDK's display, what the windows' drawing mode is decided from (see drawing_mode.h).
#include "platform/drawing_mode.h"

namespace ostrabel {

// Call after GTK is initialised and before the web engine starts.
DrawingProbe probe_drawing();

}  // namespace ostrabel
