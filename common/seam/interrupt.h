// How the core learns that the user asked the host to stop the running call
// (Ctrl-C, or a termination signal), and how an entry hands that request back
// to the host. Each host binding (the real host or the stand-in) defines both.
#pragma once

/// Whether the host has an interrupt pending for the running call. Cheap (it
/// reads a flag) and side-effect free. The core calls it on the calling thread
/// only, between iterations and between chunks of long passes.
bool host_interrupt_pending();

/// Lets the host act on a pending interrupt the way it does for its own loops
/// (Octave ends a script or returns to the prompt, by an exception through the
/// entry's frames; MATLAB's entries raise an error). An entry calls it after
/// the core has returned, with no worker thread running and nothing left to
/// release; when it returns, the entry raises "<module>:interrupted".
void host_handle_interrupt();
