// Shared by the desktop services (clipboard, tray icon, hot keys, idle time):
// one X connection of their own, served by one thread of the layer. Every X
// call of these services runs on that thread; the Win32 calls hand work to it
// and wait, and it tells windows what happened through PostMessageW. Nothing
// here depends on the connection of the windows' threads.
#pragma once

#include "windows.h"

#include <xcb/xcb.h>

typedef struct _cairo_surface cairo_surface_t;

#include <chrono>
#include <functional>
#include <string>

namespace platform::detail::desktop {

// Starts the thread and its connection on first use. False without a display
// (HasDisplay) or when the X server cannot be reached; the services then keep
// their state in the layer only.
bool Available();

// Runs `task` on the services' thread and waits for it; false when the
// connection is not available (the task has not run). Called on that thread,
// the task runs at once.
bool Call(const std::function<void()>& task);
// Runs `task` on the services' thread later; never waits.
void Post(std::function<void()> task);

// Pictures as 32-bit premultiplied ARGB image surfaces, owned by the caller;
// null when there is no picture to take. CopyImage copies another image
// surface; SurfaceFromDib reads a packed DIB (BITMAPINFOHEADER and pixels of
// 24 or 32 bits); DecodePng refuses absurd dimensions before it allocates.
cairo_surface_t* CopyImage(cairo_surface_t* source);
cairo_surface_t* SurfaceFromDib(const BYTE* dib, size_t size);
cairo_surface_t* DecodePng(const std::string& png);
// A bottom-up 32-bit DIB with straight alpha, in a global block.
HGLOBAL DibFromSurface(cairo_surface_t* surface);
// PNG data; empty when the surface cannot be written.
std::string EncodePng(cairo_surface_t* surface);

// ---- on the services' thread only -------------------------------------------------
xcb_connection_t* Connection();
xcb_screen_t* Screen();
int ScreenNumber();
// An unmapped window of ours that owns selections and receives their data;
// it reports its property changes.
xcb_window_t HelperWindow();
xcb_atom_t Atom(const std::string& name);
std::string AtomName(xcb_atom_t atom);

// Runs `task` on the services' thread once `delay` has passed, unless the
// returned number is given to Cancel first.
unsigned After(std::chrono::milliseconds delay, std::function<void()> task);
void Cancel(unsigned timer);

// An event handler sees every event in turn and returns true when it took it.
using Handler = std::function<bool(xcb_generic_event_t*)>;
void AddHandler(Handler handler);

// Waits for an event that `match` accepts, handing every other event to the
// handlers meanwhile. Returns it (freed by the caller) or null at the deadline
// or when the connection broke.
xcb_generic_event_t* WaitForEvent(const std::function<bool(xcb_generic_event_t*)>& match,
                                  std::chrono::steady_clock::time_point deadline);
// The server's current time, for selection ownership (never CurrentTime).
xcb_timestamp_t ServerTime();

}  // namespace platform::detail::desktop
