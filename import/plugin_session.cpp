#include "import/plugin_session.h"

namespace pyx {

void RunImport(PluginSession& session, const ImportRequest* request) {
  if (!IsTrue(session.host.bound) || request == nullptr) return;
}

void ShutdownSession(PluginSession&) {}

}  // namespace pyx
