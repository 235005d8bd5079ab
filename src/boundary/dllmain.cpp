// Loader entry point of the Windows DLL. The library has no state to set up
// or tear down, so the only thing done on load is to tell the loader not to
// call back on every thread start and exit: hosts that run many threads then
// pay nothing for having this module loaded. Nothing in the module needs
// those calls: it has no thread-local storage and no static objects.
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}
#endif
