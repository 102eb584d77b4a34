/*
 * Runs each batch through a short-lived converter that borrows its storage from the session.
 */
#include "import/plugin_session.h"

#include "bands/byte_source.h"

namespace pyx {

void RunImport(PluginSession& session, const ImportRequest* request) {
  if (!IsTrue(session.host.bound) || !Present(request)) return;
  // Declared before the converter, which keeps a reference to it.
  FileByteSource files;
  RecordingConverter converter(session.host, session.converter, files);
  RunBatch(*request, session.host, session.texts, converter);
}

void ShutdownSession(PluginSession& session) {
  ReleaseSampleArrays(session.converter.arrays);
  session.converter.readAhead.Release();
}

} // namespace pyx
