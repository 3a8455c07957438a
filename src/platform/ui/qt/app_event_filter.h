#pragma once

// The application-wide event filter: runs the menu enabling cycle before Qt matches a shortcut,
// turns pointer movements over a window's content or controls into its MouseMove event, and
// raises a label's MouseDown (labels themselves let the mouse through).

namespace platform {

// Installs the filter when a runtime starts, and removes it when the runtime ends, before the
// Qt application goes; a later runtime in the same process gets its own.
void InstallQtEventFilter();
void RemoveQtEventFilter();

}  // namespace platform
