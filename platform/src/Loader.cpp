// Libraries over dlopen; see win/loader.h.
#include "win/loader.h"

#include "win/file.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <string>

namespace {

// Turns Windows library names into paths of shared objects and opens them with dlopen. A module
// handle is the dlopen handle itself, so GetProcAddress and FreeLibrary pass it straight to dlsym
// and dlclose. Names without a folder are looked for beside the executable.
std::string ExecutableFolder() {
  char buffer[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "./";
  std::string path(buffer, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

// Only text is lowered, so the suffix has to be given in lower case.
bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i)
    if (tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) != suffix[i]) return false;
  return true;
}

// "Name.dll" -> "<folder>/libName.so", the one rule of the layer.
std::string LibraryPath(LPCWSTR name) {
  std::string path = platform::NativePath(name);
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? ExecutableFolder() : path.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  // A name already ending in .so gets no "lib" prefix. "Tools.DLL" and "Tools" both give
  // libTools.so, while "tools.txt" gives an empty path, which Open reports as not found.
  if (EndsWithNoCase(file, ".so")) return folder + file;
  if (EndsWithNoCase(file, ".dll")) file.resize(file.size() - 4);
  else if (file.find('.') != std::string::npos) return {};  // another kind of file
  return folder + "lib" + file + ".so";
}

HMODULE Open(LPCWSTR name, int flags) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string path = LibraryPath(name);
  // The path carries its folder, so dlopen takes exactly this file and does not search the
  // system's library folders.
  void* handle = path.empty() || access(path.c_str(), R_OK) != 0 ? nullptr : dlopen(path.c_str(), flags);
  if (!handle) SetLastError(ERROR_MOD_NOT_FOUND);
  return static_cast<HMODULE>(handle);
}

}  // namespace

// RTLD_NOW makes an unresolved function fail the load instead of a later call.
HMODULE WINAPI LoadLibraryW(LPCWSTR fileName) { return Open(fileName, RTLD_NOW | RTLD_LOCAL); }

HMODULE WINAPI LoadLibraryExW(LPCWSTR fileName, HANDLE, DWORD) { return LoadLibraryW(fileName); }

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
  if (!module || !procName) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* symbol = dlsym(module, procName);
  if (!symbol) SetLastError(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL WINAPI FreeLibrary(HMODULE module) {
  if (!module || dlclose(module) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName) {
  if (!moduleName) return static_cast<HMODULE>(dlopen(nullptr, RTLD_NOW));
  // Finds a library only if it is already loaded. The handle lasts only while some other load
  // holds it.
  HMODULE module = Open(moduleName, RTLD_NOW | RTLD_NOLOAD);
  // RTLD_NOLOAD still counts a reference; the platform's call takes none.
  if (module) dlclose(module);
  return module;
}
