#include "ui/main/IdleInput.h"

#include <atomic>

namespace {
std::atomic<bool> hookInstalled{false};
}  // namespace

DWORD GetLastInputTick() {
  LASTINPUTINFO info{};
  info.cbSize = sizeof info;
  // Without an answer the input counts as now: never idle by mistake.
  if (!GetLastInputInfo(&info)) return GetTickCount();
  return info.dwTime;
}

bool InitLockScreenHook() {
  hookInstalled = true;
  return true;
}

void UninitLockScreenHook() { hookInstalled = false; }

bool IsLockScreenHookInstalled() { return hookInstalled; }
