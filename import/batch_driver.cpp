#include "import/batch_driver.h"

#include <sqlite3.h>

#include "platform/path_encoding.h"

namespace pyx {

namespace {

// Calls a host procedure without arguments when its slot holds one; answers 0 otherwise.
std::int32_t CallIfPresent(const PYX_HOST& host, int slot) {
  auto proc = host.Procedure<NoArgumentProc>(slot);
  return Present(proc) ? proc() : 0;
}

} // namespace

void NormaliseFolder(const char* folder, FixedText& folderText) {
  FromCString(folderText, folder);
  const std::size_t length = TrimmedLength(folderText);
  if (length == 0) {
    Assign(folderText, ".\\");
    return;
  }
  // The last character as the host's code page reads it: in a code page of two-byte characters
  // the last byte may be the second half of one.
  if (EndsInSeparator(Trim(folderText))) return;
  // In place: a text that fills all its positions has no room for the separator.
  if (length < folderText.width()) folderText.data()[length] = '\\';
}

std::int32_t RunBatch(const ImportRequest& request, const PYX_HOST& host, DriverTexts& texts,
                      FileConverter& converter) {
  NormaliseFolder(request.folder, texts.folderText);
  const auto callback = ToCallable<FileImportedCallback>(request.onFileImported);
  const bool callbackPresent = Present(callback);

  sqlite3_initialize();
  const std::int32_t fileCount = request.fileCount;
  const ArrayView<const char*> entries(request.fileNames, fileCount);
  for (std::int32_t index = 1; index <= fileCount; ++index) {
    FromCString(texts.entryText, Present(request.fileNames) ? entries[index] : nullptr);
    if (TrimmedLength(texts.entryText) == 0) continue;

    // The path is formed before BeginFile, so that nothing that can fail stands between the
    // host's BeginFile and its EndFile but the conversion, which never throws.
    texts.sourcePath.assign(Trim(texts.folderText));
    texts.sourcePath.append(texts.entryText.view());
    CallIfPresent(host, kSlotBeginFile);
    Blank(texts.outputName);
    converter.ConvertFile(texts.sourcePath, texts.outputName);
    CallIfPresent(host, kSlotEndFile);

    if (TrimmedLength(texts.outputName) == 0 || !callbackPresent) continue;
    // userData is read from the request at the moment of each call: the host may change it.
    const std::uint32_t userData = request.userData;
    if (callback(index, texts.outputName.data(), userData) != 0) break;
  }
  sqlite3_shutdown();

  if (Present(request.result)) {
    auto finish = host.Procedure<FinishImportProc>(kSlotFinishImport);
    if (Present(finish)) *request.result = finish();
  }
  return 0;
}

} // namespace pyx
