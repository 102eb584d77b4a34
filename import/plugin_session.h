// PluginSession: all state of the plug-in between calls, of which the exports hold the single
// instance. Everything below takes it (or a part of it) explicitly.
#pragma once

#include "import/import_request.h"
#include "plugin/pyx_host.h"

namespace pyx {

struct PluginSession {
  PYX_HOST host;
};

// Runs one batch. Does nothing at all while the host table is not bound.
void RunImport(PluginSession& session, const ImportRequest* request);

// Releases the sample arrays; the binding stays.
void ShutdownSession(PluginSession& session);

}  // namespace pyx
