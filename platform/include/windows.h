// Our Win32 layer for Linux: the parts of the platform's API that the system
// calls, with the documented names, types and semantics.
#pragma once

#include <cstring>

#include "win/types.h"
#include "win/handles.h"

#if __has_include("win/kernel.h")
#include "win/kernel.h"
#endif
#if __has_include("win/user.h")
#include "win/user.h"
#endif
#if __has_include("win/text.h")
#include "win/text.h"
#endif
#if __has_include("win/file.h")
#include "win/file.h"
#endif
#if __has_include("win/profile.h")
#include "win/profile.h"
#endif
#if __has_include("win/registry.h")
#include "win/registry.h"
#endif
#if __has_include("win/loader.h")
#include "win/loader.h"
#endif
#if __has_include("win/exception.h")
#include "win/exception.h"
#endif
#if __has_include("win/sysinfo.h")
#include "win/sysinfo.h"
#endif
#if __has_include("win/desktop.h")
#include "win/desktop.h"
#endif

#include "win/gdi.h"
