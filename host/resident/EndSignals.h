// SIGTERM and SIGINT as something the resident host's poll wakes for: each is written into a pipe, whose
// reading end the poll watches, so that the host ends between two turns with its writes finished.
#pragma once

namespace host {

// Installs the handlers (and ignores SIGPIPE, which a client that went away would raise); false, with errno,
// when they cannot be.
bool installEndSignals();
// The descriptor to poll for reading: readable once a signal to end came.
int endSignalDescriptor();
// Reads what the signals wrote, so that the descriptor is quiet again.
void drainEndSignals();

}  // namespace host
