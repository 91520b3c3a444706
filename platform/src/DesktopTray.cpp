// Notification-area icons. The layer keeps every icon; with a display each
// one is also a small window of ours that asks the desktop's system tray to
// embed it (freedesktop system-tray protocol, XEmbed), draws the icon's
// pixels scaled to the size the tray gives it, reports clicks and, while the
// pointer rests on it, shows its tip (trays leave that to their icons).
#include "DesktopInternal.h"
#include "DisplayInternal.h"
#include "WindowsInternal.h"
#include "shellapi.h"
#include "win/utf8.h"

#include <cairo-xcb.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

using namespace platform::detail;

namespace {

using Pixels = std::shared_ptr<cairo_surface_t>;

// Draw runs later, at each expose or resize, so an icon is drawn from a copy of its pixels rather
// than from the program's HICON. The source surface is released here, and the copy's last shared
// owner destroys it. The result is null for a null icon or when no copy was made, and Draw then
// paints just the background.
Pixels PixelsOf(HICON icon) {
  if (!icon) return nullptr;
  cairo_surface_t* source = IconSurface(icon);
  cairo_surface_t* copy = desktop::CopyImage(source);
  if (source) cairo_surface_destroy(source);
  return copy ? Pixels(copy, cairo_surface_destroy) : nullptr;
}

// ---- the layer's record -----------------------------------------------------------------
struct Icon {
  HWND hwnd;
  UINT id;
  // Zero means the program gave no message; PostClick then posts nothing and returns false.
  UINT callback = 0;
  HICON icon = nullptr;
  std::wstring tip;
  // Set by MarkDocked once the tray confirms the embedding; a successful NIM_ADD alone leaves it
  // false.
  bool docked = false;
};

// The lock guards the icons, because programs' calls and the services' thread both use them. It is
// not recursive, so code that holds it must not call PostClick, MarkDocked or anything else here
// that takes it.
struct Tray {
  std::mutex lock;
  std::vector<Icon> icons;
};

Tray& TheTray() {
  static auto* tray = new Tray;  // leaked: the services' thread may use it during exit
  return *tray;
}

// The caller must hold the tray's lock, and the iterator is good only until the lock is released
// or the vector changes. An icon is known by its window and id together, so two windows may use
// the same id.
std::vector<Icon>::iterator FindLocked(HWND hwnd, UINT id) {
  auto& icons = TheTray().icons;
  return std::find_if(icons.begin(), icons.end(), [&](const Icon& i) { return i.hwnd == hwnd && i.id == id; });
}

// The callback is copied under the lock and the message posted after the lock is released. The
// window gets the icon's id in wParam and the mouse message in lParam. False means an unknown
// icon, no callback message or a failed post.
bool PostClick(HWND hwnd, UINT id, UINT mouseMessage) {
  UINT callback = 0;
  {
    std::lock_guard<std::mutex> guard(TheTray().lock);
    auto it = FindLocked(hwnd, id);
    if (it == TheTray().icons.end()) return false;
    callback = it->callback;
  }
  return callback && PostMessageW(hwnd, callback, WPARAM(id), LPARAM(mouseMessage)) != FALSE;
}

// Every icon is gone with the tray that showed it; the windows are told that
// a tray is there again.
void ForgetIconsAndAnnounce() {
  {
    // The records go before the announcement, because NIM_ADD refuses a window and id that are
    // still recorded, and programs answer the message by adding their icons again.
    std::lock_guard<std::mutex> guard(TheTray().lock);
    TheTray().icons.clear();
  }
  UINT created = RegisterWindowMessageW(L"TaskbarCreated");
  std::vector<HWND> topLevel;
  {
    // The handles are gathered under the desktop's lock and posted to after it is released. The
    // tray's lock was let go above, so the two are not nested here.
    std::lock_guard<std::mutex> guard(GlobalLock());
    for (auto& [handle, window] : TheDesktop().windows) {
      if (!window->parent && !window->messageOnly && !window->destroying) topLevel.push_back(window->hwnd);
    }
  }
  for (HWND hwnd : topLevel) PostMessageW(hwnd, created, 0, 0);
}

// ---- the icons' windows, on the services' thread -------------------------------------------
struct XIcon {
  HWND hwnd;
  UINT id;
  xcb_window_t window = XCB_NONE;
  // Points into the connection's own setup data, so it is not freed here.
  xcb_visualtype_t* visual = nullptr;
  bool alpha = false;  // a 32-bit visual: transparent where the icon is
  // A starting size, replaced when a configure event reports what the tray chose.
  uint16_t width = 24, height = 24;
  Pixels pixels;
  std::wstring tip;
  // The last press, to tell double clicks.
  uint8_t lastButton = 0;
  xcb_timestamp_t lastPress = 0;
  int16_t lastX = 0, lastY = 0;
};

// There is no lock, since this state is reached through desktop::Call, the event handler and the
// tip's timer. Touching it straight from a program's thread would race with them.
struct XTray {
  bool watching = false;
  // The window that owns the tray selection, or XCB_NONE while no tray runs.
  xcb_window_t manager = XCB_NONE;
  std::vector<XIcon> icons;
  // The tip shown for an icon after the pointer rests on it.
  xcb_window_t tipWindow = XCB_NONE;
  xcb_window_t tipFor = XCB_NONE;  // the icon whose tip is shown or about to be
  // Nonzero while the delay runs. With tipFor set and this at zero the delay has passed, which
  // SetTip takes to mean that the tip is up.
  unsigned tipTimer = 0;
  int16_t pointerX = 0, pointerY = 0;
  std::string tipText;
  uint16_t tipWidth = 0, tipHeight = 0;
};

XTray& X() {
  static auto* tray = new XTray;
  return *tray;
}

// Each X screen has its own tray selection: screen 0 gives _NET_SYSTEM_TRAY_S0.
xcb_atom_t TraySelection() { return desktop::Atom("_NET_SYSTEM_TRAY_S" + std::to_string(desktop::ScreenNumber())); }

// Searches each depth the screen allows, because a visual does not carry its own depth. When the
// id is not found, the result is null and *depth stays as it was.
xcb_visualtype_t* FindVisual(xcb_visualid_t id, uint8_t* depth) {
  for (auto d = xcb_screen_allowed_depths_iterator(desktop::Screen()); d.rem; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
      if (v.data->visual_id == id) {
        *depth = d.data->depth;
        return v.data;
      }
    }
  }
  return nullptr;
}

// The pointer goes into the vector, so it must not be kept past an AddX, RemoveX or DestroyXIcons.
XIcon* FindX(HWND hwnd, UINT id) {
  for (auto& icon : X().icons) {
    if (icon.hwnd == hwnd && icon.id == id) return &icon;
  }
  return nullptr;
}

XIcon* FindX(xcb_window_t window) {
  for (auto& icon : X().icons) {
    if (icon.window == window) return &icon;
  }
  return nullptr;
}

void Draw(XIcon& icon) {
  cairo_surface_t* target =
      cairo_xcb_surface_create(desktop::Connection(), icon.window, icon.visual, icon.width, icon.height);
  cairo_t* cr = cairo_create(target);
  if (icon.alpha) {
    // SOURCE replaces what is there, so painting with zero alpha really clears the old picture.
    // With OVER it would change nothing, and a new icon would show on top of the last one.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  } else {
    xcb_clear_area(desktop::Connection(), 0, icon.window, 0, 0, 0, 0);  // the tray's own background
  }
  if (icon.pixels) {
    double w = cairo_image_surface_get_width(icon.pixels.get());
    double h = cairo_image_surface_get_height(icon.pixels.get());
    // The smaller ratio keeps the icon's proportions, and the rest is split evenly. A 48x32 image
    // in a 24x24 window has ratios 0.5 and 0.75, so it is drawn at 0.5 as 24x16, moved 0 across
    // and 4 down.
    double scale = std::min(icon.width / w, icon.height / h);
    cairo_translate(cr, (icon.width - w * scale) / 2, (icon.height - h * scale) / 2);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, icon.pixels.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
  xcb_flush(desktop::Connection());
}

// ---- the tip -----------------------------------------------------------------------------------
constexpr int kTipPadding = 4;
constexpr auto kTipDelay = std::chrono::milliseconds(500);

// Used both to measure and to draw, so that the window's size fits the text. The caller releases
// the layout with g_object_unref.
PangoLayout* TipLayout(cairo_t* cr, const std::string& text) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans 9");
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.data(), int(text.size()));
  return layout;
}

void DrawTip() {
  XTray& x = X();
  if (x.tipWindow == XCB_NONE) return;
  uint8_t depth = 0;
  cairo_surface_t* target = cairo_xcb_surface_create(desktop::Connection(), x.tipWindow,
                                                     FindVisual(desktop::Screen()->root_visual, &depth), x.tipWidth, x.tipHeight);
  cairo_t* cr = cairo_create(target);
  cairo_set_source_rgb(cr, 1, 1, 0xE1 / 255.0);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  PangoLayout* layout = TipLayout(cr, x.tipText);
  cairo_move_to(cr, kTipPadding, kTipPadding);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
  xcb_flush(desktop::Connection());
}

// Cancels a waiting tip as well as a shown one. The window is only unmapped, so ShowTip can use it
// again. Clearing tipFor lets the next pointer motion over the same icon start a new delay.
void HideTip() {
  XTray& x = X();
  if (x.tipTimer) desktop::Cancel(x.tipTimer);
  x.tipTimer = 0;
  x.tipFor = XCB_NONE;
  if (x.tipWindow != XCB_NONE) xcb_unmap_window(desktop::Connection(), x.tipWindow);
  xcb_flush(desktop::Connection());
}

void ShowTip(const XIcon& icon) {
  XTray& x = X();
  // The delay is over, so its id is dropped before the early return below; HideTip would otherwise
  // cancel a timer that has already run.
  x.tipTimer = 0;
  if (icon.tip.empty()) return;
  xcb_connection_t* c = desktop::Connection();
  xcb_screen_t* screen = desktop::Screen();
  x.tipText = platform::WideToUtf8(icon.tip);
  // Text can be measured only through a cairo context, and the tip's window may not exist yet, so
  // a one-pixel image stands in for it.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  PangoLayout* layout = TipLayout(cr, x.tipText);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  x.tipWidth = uint16_t(std::min(width + 2 * kTipPadding, int(screen->width_in_pixels)));
  x.tipHeight = uint16_t(std::min(height + 2 * kTipPadding, int(screen->height_in_pixels)));
  // Below and right of the pointer, kept on the screen; above it near the bottom.
  int left = std::clamp(x.pointerX + 12, 0, std::max(0, screen->width_in_pixels - x.tipWidth - 2));
  int top = x.pointerY + 20;
  if (top + x.tipHeight + 2 > screen->height_in_pixels) top = std::max(0, x.pointerY - x.tipHeight - 6);
  if (x.tipWindow == XCB_NONE) {
    x.tipWindow = xcb_generate_id(c);
    // X reads these values in the order of the mask's bits, so they must stay in step with the
    // flags below. Override-redirect keeps the window manager from framing or placing the tip.
    uint32_t values[] = {0xFFFFE1, 0, 1, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, x.tipWindow, screen->root, 0, 0, 1, 1, 1, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_atom_t tooltip = desktop::Atom("_NET_WM_WINDOW_TYPE_TOOLTIP");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, x.tipWindow, desktop::Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                        &tooltip);
  }
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, x.tipWindow, desktop::Atom("_NET_WM_NAME"), desktop::Atom("UTF8_STRING"),
                      8, uint32_t(x.tipText.size()), x.tipText.data());
  uint32_t geometry[] = {uint32_t(left), uint32_t(top), x.tipWidth, x.tipHeight, XCB_STACK_MODE_ABOVE};
  xcb_configure_window(c, x.tipWindow,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT |
                           XCB_CONFIG_WINDOW_STACK_MODE,
                       geometry);
  xcb_map_window(c, x.tipWindow);
  // Drawn at once as well as on expose, because a window that is already mapped may get no expose
  // event when only its text changes.
  DrawTip();
}

void RestTipTimer(const XIcon& icon) {
  XTray& x = X();
  if (x.tipTimer) desktop::Cancel(x.tipTimer);
  x.tipFor = icon.window;
  xcb_window_t window = icon.window;
  // The timer keeps the window's id, not a reference, since the vector may move or lose the icon
  // during the delay. If the icon is gone, nothing is shown.
  x.tipTimer = desktop::After(kTipDelay, [window] {
    for (auto& i : X().icons) {
      if (i.window == window) ShowTip(i);
    }
  });
}

void SetTip(XIcon& icon, const std::wstring& tip) {
  icon.tip = tip;
  std::string name = platform::WideToUtf8(tip);
  xcb_change_property(desktop::Connection(), XCB_PROP_MODE_REPLACE, icon.window, desktop::Atom("_NET_WM_NAME"),
                      desktop::Atom("UTF8_STRING"), 8, uint32_t(name.size()), name.data());
  // During AddX this test fails, because tipFor cannot yet name the new window. While the delay
  // still runs nothing is needed either: ShowTip will read the new text when it fires.
  XTray& x = X();
  if (x.tipFor == icon.window && x.tipTimer == 0) {  // shown: show the new text
    if (tip.empty()) {
      HideTip();
    } else {
      ShowTip(icon);
    }
  }
}

void DestroyXIcons() {
  // Must come before the icons go, since the waiting timer and tipFor refer to one of their
  // windows.
  HideTip();
  for (auto& icon : X().icons) xcb_destroy_window(desktop::Connection(), icon.window);
  X().icons.clear();
  xcb_flush(desktop::Connection());
}

void WatchManager(xcb_window_t manager) {
  X().manager = manager;
  if (manager == XCB_NONE) return;
  // Structure events bring the DestroyNotify by which HandleTrayEvent learns that the tray has
  // quit.
  uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(desktop::Connection(), manager, XCB_CW_EVENT_MASK, &mask);
}

void RequestDock(const XIcon& icon) {
  // Without a tray the icon stays recorded but undocked. When a tray appears, its MANAGER message
  // clears the icons and the programs are asked to add them again.
  if (X().manager == XCB_NONE) return;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = X().manager;
  message.type = desktop::Atom("_NET_SYSTEM_TRAY_OPCODE");
  message.data.data32[0] = XCB_CURRENT_TIME;
  message.data.data32[1] = 0;  // SYSTEM_TRAY_REQUEST_DOCK
  message.data.data32[2] = icon.window;
  // With an empty event mask, X delivers the message to the client that created the manager
  // window, which is the tray.
  xcb_send_event(desktop::Connection(), 0, X().manager, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
  xcb_flush(desktop::Connection());
}

UINT MouseMessage(uint8_t button, bool press, bool doubleClick) {
  static const UINT kMessages[3][3] = {{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK},
                                       {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK},
                                       {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK}};
  // X numbers the buttons 1 left, 2 middle and 3 right. Others, such as the wheel's 4 and 5, give
  // 0, and OnButton then posts nothing.
  if (button < 1 || button > 3) return 0;
  return kMessages[button - 1][press ? (doubleClick ? 2 : 0) : 1];
}

void OnButton(XIcon& icon, const xcb_button_press_event_t& event, bool press) {
  bool doubleClick = false;
  if (press) {
    // Presses of one button at times 1000 and 1300, at most 2 pixels apart each way, make a double
    // click. The subtraction is unsigned, so it still holds when the server's clock wraps.
    doubleClick = event.detail == icon.lastButton && event.time - icon.lastPress <= 500 &&
                  std::abs(event.event_x - icon.lastX) <= 2 && std::abs(event.event_y - icon.lastY) <= 2;
    // Forgetting the button after a double click makes a third quick press count as a single one
    // again.
    icon.lastButton = doubleClick ? 0 : event.detail;
    icon.lastPress = event.time;
    icon.lastX = event.event_x;
    icon.lastY = event.event_y;
  }
  if (UINT message = MouseMessage(event.detail, press, doubleClick)) PostClick(icon.hwnd, icon.id, message);
}

void MarkDocked(HWND hwnd, UINT id) {
  std::lock_guard<std::mutex> guard(TheTray().lock);
  auto it = FindLocked(hwnd, id);
  if (it != TheTray().icons.end()) it->docked = true;
}

bool HandleTrayEvent(xcb_generic_event_t* event) {
  // The top bit marks events sent by another client with SendEvent, as tray and XEmbed messages
  // are; masking it off lets both kinds reach the same case.
  switch (event->response_type & 0x7f) {
    case XCB_CLIENT_MESSAGE: {
      auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
      // A new tray has taken the selection. Its window is recorded before the programs are told,
      // so that icons added in answer are docked with it.
      if (message->type == desktop::Atom("MANAGER") && message->data.data32[1] == TraySelection()) {
        DestroyXIcons();
        WatchManager(message->data.data32[2]);
        ForgetIconsAndAnnounce();
        return true;
      }
      if (message->type == desktop::Atom("_XEMBED") && message->data.data32[1] == 0) {  // XEMBED_EMBEDDED_NOTIFY
        if (XIcon* icon = FindX(message->window)) MarkDocked(icon->hwnd, icon->id);
        return true;
      }
      return false;
    }
    case XCB_DESTROY_NOTIFY: {
      auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
      // Destroy events also arrive for the icons' own windows, which are watched for structure
      // changes too; those are left alone here.
      if (destroyed->window != X().manager || X().manager == XCB_NONE) return false;
      // The tray quit: its icons are gone until the next one asks for them.
      X().manager = XCB_NONE;
      DestroyXIcons();
      std::lock_guard<std::mutex> guard(TheTray().lock);
      TheTray().icons.clear();
      return true;
    }
    case XCB_EXPOSE: {
      auto* expose = reinterpret_cast<xcb_expose_event_t*>(event);
      if (expose->window == X().tipWindow && X().tipWindow != XCB_NONE) {
        // The count says how many expose events of the same run still follow, so drawing waits for
        // the last one.
        if (expose->count == 0) DrawTip();
        return true;
      }
      XIcon* icon = FindX(expose->window);
      if (!icon) return false;
      if (expose->count == 0) Draw(*icon);
      return true;
    }
    case XCB_CONFIGURE_NOTIFY: {
      auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
      XIcon* icon = FindX(configure->window);
      if (!icon) return false;
      // A move without a change of size needs no redraw. The new size is stored first because Draw
      // scales to it.
      if (configure->width != icon->width || configure->height != icon->height) {
        icon->width = configure->width;
        icon->height = configure->height;
        Draw(*icon);
      }
      return true;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
      auto* button = reinterpret_cast<xcb_button_press_event_t*>(event);
      XIcon* icon = FindX(button->event);
      if (!icon) return false;
      HideTip();
      OnButton(*icon, *button, (event->response_type & 0x7f) == XCB_BUTTON_PRESS);
      return true;
    }
    case XCB_ENTER_NOTIFY:
    case XCB_MOTION_NOTIFY: {
      // Enter and motion events share their layout.
      auto* pointer = reinterpret_cast<xcb_motion_notify_event_t*>(event);
      XIcon* icon = FindX(pointer->event);
      if (!icon) return false;
      X().pointerX = pointer->root_x;
      X().pointerY = pointer->root_y;
      // Motion over the same icon does not restart the delay; it only updates the place where the
      // tip will appear. Root coordinates are kept because the tip's window is a child of the
      // root.
      if (X().tipFor != icon->window) RestTipTimer(*icon);
      return true;
    }
    case XCB_LEAVE_NOTIFY: {
      auto* leave = reinterpret_cast<xcb_leave_notify_event_t*>(event);
      if (!FindX(leave->event)) return false;
      HideTip();
      return true;
    }
    default:
      return false;
  }
}

void Watch() {
  // The handler must be added once only, however many icons come.
  if (X().watching) return;
  X().watching = true;
  desktop::AddHandler(HandleTrayEvent);
  xcb_connection_t* c = desktop::Connection();
  // Finds a tray that was running before the first icon; later ones are noticed through their
  // MANAGER message. With no owner the reply holds XCB_NONE, which WatchManager accepts.
  xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, TraySelection()), nullptr);
  if (owner) WatchManager(owner->owner);
  free(owner);
}

void AddX(HWND hwnd, UINT id, Pixels pixels, const std::wstring& tip) {
  Watch();
  xcb_connection_t* c = desktop::Connection();
  xcb_screen_t* screen = desktop::Screen();
  XIcon icon;
  icon.hwnd = hwnd;
  icon.id = id;
  icon.pixels = std::move(pixels);
  uint8_t depth = screen->root_depth;
  xcb_visualid_t visualId = screen->root_visual;
  if (X().manager != XCB_NONE) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, X().manager, desktop::Atom("_NET_SYSTEM_TRAY_VISUAL"), XCB_ATOM_VISUALID, 0, 1), nullptr);
    if (reply && xcb_get_property_value_length(reply) == 4) {
      uint8_t offeredDepth = 0;
      xcb_visualid_t offered = *static_cast<xcb_visualid_t*>(xcb_get_property_value(reply));
      // The tray's visual is taken only if this screen has it at depth 32. Otherwise the icon
      // keeps the root's visual and shows the tray's background behind it.
      if (FindVisual(offered, &offeredDepth) && offeredDepth == 32) {
        visualId = offered;
        depth = 32;
      }
    }
    free(reply);
  }
  uint8_t found = 0;
  icon.visual = FindVisual(visualId, &found);
  icon.alpha = depth == 32;
  icon.window = xcb_generate_id(c);
  const uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                          XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW |
                          XCB_EVENT_MASK_POINTER_MOTION;
  if (icon.alpha) {
    xcb_colormap_t colormap = xcb_generate_id(c);
    xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, visualId);
    // A window whose depth differs from its parent's needs its own border pixel and colormap;
    // without them X refuses to create it.
    uint32_t values[] = {0, 0, events, colormap};
    xcb_create_window(c, 32, icon.window, screen->root, 0, 0, icon.width, icon.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      visualId, XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
    xcb_free_colormap(c, colormap);
  } else {
    uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, events};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, icon.window, screen->root, 0, 0, icon.width, icon.height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, visualId, XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
  }
  // Set before RequestDock, so that the tray finds it when it takes the window. The mapped flag
  // asks the tray to show the window, which is why nothing here maps it.
  uint32_t info[] = {0, 1};  // XEmbed version 0, mapped
  xcb_atom_t xembedInfo = desktop::Atom("_XEMBED_INFO");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, icon.window, xembedInfo, xembedInfo, 32, 2, info);
  SetTip(icon, tip);
  X().icons.push_back(icon);
  RequestDock(icon);
}

void ModifyX(HWND hwnd, UINT id, bool newPixels, Pixels pixels, const std::wstring* tip) {
  XIcon* icon = FindX(hwnd, id);
  if (!icon) return;
  // A null tip leaves the text alone, while an empty one clears it. In the same way null pixels
  // with newPixels set remove the picture.
  if (tip) SetTip(*icon, *tip);
  if (newPixels) {
    icon->pixels = std::move(pixels);
    Draw(*icon);
  }
  xcb_flush(desktop::Connection());
}

void RemoveX(HWND hwnd, UINT id) {
  auto& icons = X().icons;
  auto it = std::find_if(icons.begin(), icons.end(), [&](const XIcon& i) { return i.hwnd == hwnd && i.id == id; });
  if (it == icons.end()) return;
  if (X().tipFor == it->window) HideTip();
  xcb_destroy_window(desktop::Connection(), it->window);
  xcb_flush(desktop::Connection());
  icons.erase(it);
}

// The tip as given: at most the field's length, to its first zero.
std::wstring TipOf(const NOTIFYICONDATAW& data) {
  const WCHAR* end = std::find(data.szTip, data.szTip + 128, L'\0');
  return std::wstring(data.szTip, end);
}

}  // namespace

BOOL WINAPI Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data) {
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const HWND hwnd = data->hWnd;
  const UINT id = data->uID;
  const UINT flags = data->uFlags;
  Tray& tray = TheTray();
  std::unique_lock<std::mutex> guard(tray.lock);
  auto it = FindLocked(hwnd, id);
  const bool exists = it != tray.icons.end();
  switch (message) {
    case NIM_ADD: {
      if (exists || !IsWindow(hwnd)) return FALSE;
      Icon icon;
      icon.hwnd = hwnd;
      icon.id = id;
      if (flags & NIF_MESSAGE) icon.callback = data->uCallbackMessage;
      if (flags & NIF_ICON) icon.icon = data->hIcon;
      if (flags & NIF_TIP) icon.tip = TipOf(*data);
      tray.icons.push_back(icon);
      // Released before desktop::Call, because the services' thread takes the same lock in
      // MarkDocked and PostClick and waiting on it while holding the lock could deadlock.
      guard.unlock();
      if (desktop::Available()) {
        Pixels pixels = PixelsOf(icon.icon);
        // The lambda borrows locals by reference, so this relies on Call finishing it before
        // returning.
        desktop::Call([&] { AddX(hwnd, id, pixels, icon.tip); });
      }
      return TRUE;
    }
    case NIM_MODIFY: {
      if (!exists) return FALSE;
      if (flags & NIF_MESSAGE) it->callback = data->uCallbackMessage;
      if (flags & NIF_ICON) it->icon = data->hIcon;
      // The tip and icon are copied out because the iterator must not be used once the lock is
      // released.
      std::wstring tip = (flags & NIF_TIP) ? TipOf(*data) : it->tip;
      it->tip = tip;
      HICON icon = it->icon;
      guard.unlock();
      if (desktop::Available()) {
        Pixels pixels = (flags & NIF_ICON) ? PixelsOf(icon) : nullptr;
        desktop::Call([&] { ModifyX(hwnd, id, (flags & NIF_ICON) != 0, pixels, (flags & NIF_TIP) ? &tip : nullptr); });
      }
      return TRUE;
    }
    case NIM_DELETE: {
      if (!exists) return FALSE;
      tray.icons.erase(it);
      guard.unlock();
      if (desktop::Available()) desktop::Call([&] { RemoveX(hwnd, id); });
      return TRUE;
    }
    case NIM_SETFOCUS:
    case NIM_SETVERSION:
      // Nothing is stored for these two; they only report whether the icon exists.
      return exists ? TRUE : FALSE;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

namespace platform {

bool GetTrayIcon(HWND hwnd, UINT id, TrayIconState* state) {
  std::lock_guard<std::mutex> guard(TheTray().lock);
  auto it = FindLocked(hwnd, id);
  if (it == TheTray().icons.end()) return false;
  // A null state just asks whether the icon is there.
  if (state) *state = {it->hwnd, it->id, it->callback, it->icon, it->tip, it->docked};
  return true;
}

size_t TrayIconCount() {
  std::lock_guard<std::mutex> guard(TheTray().lock);
  return TheTray().icons.size();
}

bool ClickTrayIcon(HWND hwnd, UINT id, UINT mouseMessage) { return PostClick(hwnd, id, mouseMessage); }

void RestartTray() {
  // The manager is not forgotten, so icons that programs add again dock with the same tray.
  if (detail::desktop::Available()) detail::desktop::Call(DestroyXIcons);
  ForgetIconsAndAnnounce();
}

}  // namespace platform
