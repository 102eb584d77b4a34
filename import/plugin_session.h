// PluginSession: all state of the plug-in between calls: the host table, the driver's texts and
// the converter's storage. The exports hold its single instance; everything below takes it (or a
// part of it) explicitly, so that a test can build a fresh one.
#pragma once

#include "contract/import_request.h"
#include "contract/pyx_host.h"
#include "import/batch_driver.h"
#include "import/convert_file.h"

namespace pyx {

struct PluginSession {
  PYX_HOST host;
  DriverTexts texts;
  ConverterState converter;
};

// Runs one batch. Does nothing at all (no host call, no callback, no SQLite call) while the host
// table is not bound.
void RunImport(PluginSession& session, const ImportRequest* request);

// Releases the sample arrays and the read-ahead buffer; the binding and the texts stay.
void ShutdownSession(PluginSession& session);

} // namespace pyx
