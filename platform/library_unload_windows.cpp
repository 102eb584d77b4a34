// The DLL's entry point, for its unload: the C++ runtime linked into the DLL keeps a pool of its
// own for exceptions thrown when memory has run out (18,944 bytes), which nothing gives back when
// the host unloads the library. FreeLibrary after FreeLibrary would leave one pool each; it is
// freed here. At the end of the process (`reserved` not null) nothing is freed: the memory goes
// with the process, and other threads may already be gone.
#if defined(_WIN32)

#include <windows.h>

namespace __gnu_cxx {
void __freeres() noexcept;
} // namespace __gnu_cxx

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) __gnu_cxx::__freeres();
  return TRUE;
}

#endif
