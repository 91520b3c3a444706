// Global hot keys. The layer keeps who registered what; with a display each
// hot key is also a key grab on the root window, taken for every state of
// the lock keys, so it fires whatever Caps Lock and Num Lock say. A key that
// another program grabbed cannot be registered, as on the platform.
#include "DesktopInternal.h"
#include "WindowsInternal.h"

#include <X11/keysym.h>

#include <algorithm>
#include <map>
#include <vector>

using namespace platform::detail;

namespace {

// Keeps the list of registered hot keys and turns key presses into WM_HOTKEY messages.
// RegisterHotKey checks the list, has the services' thread grab the key, then checks again before
// it adds the entry, because the lock is not held during the wait. A press reaches HandleKey,
// which finds the grab by keycode and modifiers and calls PressHotKey, which posts to the owner.
// The list is guarded by GlobalLock; the keyboard snapshot and the grabs belong to the services'
// thread and have no lock.
struct HotKey {
  HWND hwnd;
  // The registering thread: it receives the message when hwnd is null, and UnregisterHotKey then
  // matches on it too.
  DWORD tid;
  int id;
  UINT modifiers;
  UINT key;
};

// Other bits are dropped both when storing and when searching, so a flag such as MOD_NOREPEAT does
// not make a second, distinct hot key.
constexpr UINT kModifierMask = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;

std::vector<HotKey>& HotKeys() {
  static auto* hotKeys = new std::vector<HotKey>;  // under GlobalLock; leaked: read during exit
  return *hotKeys;
}

// The caller holds GlobalLock for as long as it uses the iterator. Window and id play no part: a
// combination has one owner in the whole layer.
std::vector<HotKey>::iterator FindHotKey(UINT modifiers, UINT key) {
  auto& hotKeys = HotKeys();
  return std::find_if(hotKeys.begin(), hotKeys.end(), [&](const HotKey& hotKey) {
    return hotKey.modifiers == (modifiers & kModifierMask) && hotKey.key == key;
  });
}

// ---- the key grabs, on the services' thread ---------------------------------------------
xcb_keysym_t KeySymOf(UINT key) {
  // Virtual keys for letters and digits equal their ASCII codes, so an offset is enough: 'C' gives
  // XK_a + 2, which is XK_c.
  if (key >= 'A' && key <= 'Z') return XK_a + (key - 'A');
  if (key >= '0' && key <= '9') return XK_0 + (key - '0');
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) return XK_KP_0 + (key - VK_NUMPAD0);
  if (key >= VK_F1 && key <= VK_F12) return XK_F1 + (key - VK_F1);
  static const std::map<UINT, xcb_keysym_t> kKeys = {
      {VK_BACK, XK_BackSpace}, {VK_TAB, XK_Tab},          {VK_RETURN, XK_Return},     {VK_PAUSE, XK_Pause},
      {VK_ESCAPE, XK_Escape},  {VK_SPACE, XK_space},      {VK_PRIOR, XK_Prior},       {VK_NEXT, XK_Next},
      {VK_END, XK_End},        {VK_HOME, XK_Home},        {VK_LEFT, XK_Left},         {VK_UP, XK_Up},
      {VK_RIGHT, XK_Right},    {VK_DOWN, XK_Down},        {VK_SNAPSHOT, XK_Print},    {VK_INSERT, XK_Insert},
      {VK_DELETE, XK_Delete},  {VK_MULTIPLY, XK_KP_Multiply}, {VK_ADD, XK_KP_Add}, {VK_SUBTRACT, XK_KP_Subtract},
      {VK_DECIMAL, XK_KP_Decimal}, {VK_DIVIDE, XK_KP_Divide}, {VK_OEM_1, XK_semicolon}, {VK_OEM_PLUS, XK_equal},
      {VK_OEM_COMMA, XK_comma}, {VK_OEM_MINUS, XK_minus}, {VK_OEM_PERIOD, XK_period}, {VK_OEM_2, XK_slash},
      {VK_OEM_3, XK_grave},    {VK_OEM_4, XK_bracketleft}, {VK_OEM_5, XK_backslash}, {VK_OEM_6, XK_bracketright},
      {VK_OEM_7, XK_apostrophe},
  };
  auto it = kKeys.find(key);
  return it == kKeys.end() ? 0 : it->second;
}

// Snapshot of the server's key and modifier mappings. Regrab replaces it with a blank one, whose
// false read flag makes the next GrabKey load it again.
struct Keyboard {
  bool read = false;
  xcb_keycode_t minKeycode = 0;
  int perKeycode = 0;
  std::vector<xcb_keysym_t> keysyms;
  uint16_t alt = XCB_MOD_MASK_1, super = XCB_MOD_MASK_4, numLock = XCB_MOD_MASK_2, scrollLock = 0;
};

Keyboard& TheKeyboard() {
  static auto* keyboard = new Keyboard;  // services' thread only
  return *keyboard;
}

// The table holds perKeycode keysyms for each keycode in turn, so dividing the index gives the
// key: with minKeycode 8 and 7 keysyms per keycode, index 30 is keycode 8 + 4 = 12. The result 0
// means not found, as X keycodes start at 8.
xcb_keycode_t KeycodeOf(const Keyboard& keyboard, xcb_keysym_t keysym) {
  if (!keysym || !keyboard.perKeycode) return 0;
  for (size_t i = 0; i < keyboard.keysyms.size(); ++i) {
    if (keyboard.keysyms[i] == keysym) return xcb_keycode_t(keyboard.minKeycode + i / size_t(keyboard.perKeycode));
  }
  return 0;
}

void ReadKeyboard() {
  Keyboard& keyboard = TheKeyboard();
  if (keyboard.read) return;
  keyboard.read = true;
  xcb_connection_t* c = desktop::Connection();
  const xcb_setup_t* setup = xcb_get_setup(c);
  keyboard.minKeycode = setup->min_keycode;
  xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
      c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(setup->max_keycode - setup->min_keycode + 1)), nullptr);
  if (mapping) {
    keyboard.perKeycode = mapping->keysyms_per_keycode;
    xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
    keyboard.keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(mapping));
    free(mapping);
  }
  xcb_get_modifier_mapping_reply_t* modifiers = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
  if (!modifiers) return;
  xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers);
  // The reply is eight rows of keycodes, for Shift, Lock, Control and Mod1 to Mod5, and the row
  // number is the bit number: a key in row 6 gives 1 << 6, the Mod4 mask. A key that is absent
  // from the layout or from the rows gets the fallback.
  auto maskOf = [&](xcb_keysym_t keysym, uint16_t fallback) -> uint16_t {
    xcb_keycode_t code = KeycodeOf(keyboard, keysym);
    for (int modifier = 0; code && modifier < 8; ++modifier) {
      for (int i = 0; i < modifiers->keycodes_per_modifier; ++i) {
        if (codes[modifier * modifiers->keycodes_per_modifier + i] == code) return uint16_t(1 << modifier);
      }
    }
    return fallback;
  };
  keyboard.alt = maskOf(XK_Alt_L, XCB_MOD_MASK_1);
  keyboard.super = maskOf(XK_Super_L, XCB_MOD_MASK_4);
  keyboard.numLock = maskOf(XK_Num_Lock, XCB_MOD_MASK_2);
  keyboard.scrollLock = maskOf(XK_Scroll_Lock, 0);
  free(modifiers);
}

// GrabKey and UngrabKey must get the same mask for the same hot key, since it is part of the key
// in Grabs; both therefore depend on the same keyboard snapshot.
uint16_t XModifiers(UINT modifiers) {
  const Keyboard& keyboard = TheKeyboard();
  uint16_t mask = 0;
  if (modifiers & MOD_SHIFT) mask |= XCB_MOD_MASK_SHIFT;
  if (modifiers & MOD_CONTROL) mask |= XCB_MOD_MASK_CONTROL;
  if (modifiers & MOD_ALT) mask |= keyboard.alt;
  if (modifiers & MOD_WIN) mask |= keyboard.super;
  return mask;
}

// Every combination of the lock keys' modifiers.
std::vector<uint16_t> LockStates() {
  const Keyboard& keyboard = TheKeyboard();
  std::vector<uint16_t> states = {0};
  for (uint16_t lock : {uint16_t(XCB_MOD_MASK_LOCK), keyboard.numLock, keyboard.scrollLock}) {
    if (!lock) continue;
    // Fixed before the loop, which grows the vector it reads. Each lock doubles the list: Caps
    // Lock (2) and Num Lock (16) turn {0} into {0, 2, 16, 18}.
    size_t count = states.size();
    for (size_t i = 0; i < count; ++i) states.push_back(uint16_t(states[i] | lock));
  }
  return states;
}

struct Grab {
  UINT modifiers;
  UINT key;
};
// (keycode, modifiers) -> hot key; services' thread only.
std::map<std::pair<xcb_keycode_t, uint16_t>, Grab>& Grabs() {
  static auto* grabs = new std::map<std::pair<xcb_keycode_t, uint16_t>, Grab>;
  return *grabs;
}

// The mask comes without lock bits. The requests are merely queued, so callers follow with a flush
// or a round trip.
void Ungrab(xcb_keycode_t code, uint16_t mask, const std::vector<uint16_t>& states) {
  for (uint16_t state : states) xcb_ungrab_key(desktop::Connection(), code, desktop::Screen()->root, uint16_t(mask | state));
}

// Needed early because the calls form a circle: GrabKey installs HandleKey, which calls Regrab,
// which calls GrabKey.
bool GrabKey(UINT modifiers, UINT key);

// The keyboard's layout changed: the same keys sit on other key codes now.
void Regrab() {
  // A copy, because the GrabKey calls below fill Grabs again. The old grabs must be released with
  // the old keycodes and lock states, so this and LockStates come before the snapshot is reset.
  auto grabs = Grabs();
  const std::vector<uint16_t> states = LockStates();
  for (auto& [where, grab] : grabs) Ungrab(where.first, where.second, states);
  Grabs().clear();
  TheKeyboard() = Keyboard();
  for (auto& [where, grab] : grabs) GrabKey(grab.modifiers, grab.key);
  xcb_flush(desktop::Connection());
}

bool HandleKey(xcb_generic_event_t* event) {
  // The top bit marks events sent by another client and is masked off before comparing types.
  if ((event->response_type & 0x7f) == XCB_MAPPING_NOTIFY) {
    auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
    if (mapping->request != XCB_MAPPING_POINTER && !Grabs().empty()) Regrab();
    return false;  // others may want to hear of it too
  }
  if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
  auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
  if (press->event != desktop::Screen()->root) return false;
  const Keyboard& keyboard = TheKeyboard();
  // Leaves out lock keys and mouse buttons, which the keys of Grabs do not carry. With the default
  // masks, Ctrl+Alt and Num Lock arrive as 4 + 8 + 16 = 28 and are looked up as 12.
  uint16_t relevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | keyboard.alt | keyboard.super;
  auto it = Grabs().find({press->detail, uint16_t(press->state & relevant)});
  if (it == Grabs().end()) return false;
  platform::PressHotKey(it->second.modifiers, it->second.key);
  // The event counts as taken even when PressHotKey found no owner, which can happen while a
  // posted ungrab is still waiting.
  return true;
}

// Grabs the key on the root window; false when another client holds it.
bool GrabKey(UINT modifiers, UINT key) {
  static bool handling = false;
  if (!handling) {
    handling = true;
    desktop::AddHandler(HandleKey);
  }
  ReadKeyboard();
  xcb_keycode_t code = KeycodeOf(TheKeyboard(), KeySymOf(key));
  if (!code) return true;  // no such key on this keyboard: registered, never pressed
  uint16_t mask = XModifiers(modifiers);
  std::vector<uint16_t> taken;
  bool refused = false;
  for (uint16_t state : LockStates()) {
    // The check waits for the server's answer, as a refusal comes back only as an error. The
    // asynchronous modes keep keyboard and pointer events flowing after a press instead of
    // freezing them.
    xcb_void_cookie_t cookie = xcb_grab_key_checked(desktop::Connection(), 1, desktop::Screen()->root, uint16_t(mask | state),
                                                    code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    if (xcb_generic_error_t* error = xcb_request_check(desktop::Connection(), cookie)) {
      free(error);
      refused = true;
      break;
    }
    taken.push_back(state);
  }
  if (refused) {
    // Gives back the states won before the refusal, so a failed registration leaves no partial
    // grab behind.
    Ungrab(code, mask, taken);
    xcb_flush(desktop::Connection());
    return false;
  }
  Grabs()[{code, mask}] = {modifiers & kModifierMask, key};
  return true;
}

void UngrabKey(UINT modifiers, UINT key) {
  xcb_keycode_t code = KeycodeOf(TheKeyboard(), KeySymOf(key));
  uint16_t mask = XModifiers(modifiers);
  // Keys that have no keycode or were never grabbed stop here, and no request is sent for them.
  if (!code || !Grabs().erase({code, mask})) return;
  Ungrab(code, mask, LockStates());
  // A round trip: the key is free for others once UnregisterHotKey returns.
  xcb_connection_t* c = desktop::Connection();
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

}  // namespace

namespace platform {

bool PressHotKey(UINT modifiers, UINT virtualKey) {
  HotKey hotKey;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    auto it = FindHotKey(modifiers, virtualKey);
    if (it == HotKeys().end()) return false;
    // Copied so that the message is posted after the lock is released.
    hotKey = *it;
  }
  // Modifiers go in the low word and the key in the high word: Ctrl+Alt+K is 0x004B0003.
  LPARAM lParam = MAKELPARAM(hotKey.modifiers, hotKey.key);
  return hotKey.hwnd ? PostMessageW(hotKey.hwnd, WM_HOTKEY, WPARAM(hotKey.id), lParam) != FALSE
                     : PostThreadMessageW(hotKey.tid, WM_HOTKEY, WPARAM(hotKey.id), lParam) != FALSE;
}

bool IsHotKeyRegistered(UINT modifiers, UINT virtualKey) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  return FindHotKey(modifiers, virtualKey) != HotKeys().end();
}

namespace detail {

// The caller holds GlobalLock. Each posted task captures its own copy of the entry, because the
// entries are erased before the tasks need to have run.
void DropHotKeysLocked(HWND hwnd) {
  auto& hotKeys = HotKeys();
  for (const HotKey& h : hotKeys) {
    // The services' thread posts to windows under this lock: never wait for it here.
    if (h.hwnd == hwnd && desktop::Available()) desktop::Post([h] { UngrabKey(h.modifiers, h.key); });
  }
  hotKeys.erase(std::remove_if(hotKeys.begin(), hotKeys.end(), [&](const HotKey& h) { return h.hwnd == hwnd; }),
                hotKeys.end());
}

}  // namespace detail
}  // namespace platform

BOOL WINAPI RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtualKey) {
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    if (hwnd && !FindWindowLocked(hwnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // Duplicates within the layer must be caught here: X refuses a grab held by another client,
    // not a repeated one from the same connection.
    if (FindHotKey(modifiers, virtualKey) != HotKeys().end()) {
      SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
      return FALSE;
    }
  }
  if (desktop::Available()) {
    bool grabbed = true;
    // Waits with GlobalLock released: the services' thread takes that lock in PressHotKey, and
    // holding it here could block both threads for good.
    desktop::Call([&] { grabbed = GrabKey(modifiers, virtualKey); });
    if (!grabbed) {
      SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
      return FALSE;
    }
  }
  std::lock_guard<std::mutex> guard(GlobalLock());
  if (FindHotKey(modifiers, virtualKey) != HotKeys().end() || (hwnd && !FindWindowLocked(hwnd))) {
    // Another thread registered it, or the window went, meanwhile.
    if (desktop::Available()) desktop::Post([=] { UngrabKey(modifiers, virtualKey); });
    SetLastError(hwnd && !FindWindowLocked(hwnd) ? ERROR_INVALID_WINDOW_HANDLE : ERROR_HOTKEY_ALREADY_REGISTERED);
    return FALSE;
  }
  HotKeys().push_back({hwnd, CurrentThread().tid, id, modifiers & kModifierMask, virtualKey});
  return TRUE;
}

BOOL WINAPI UnregisterHotKey(HWND hwnd, int id) {
  HotKey removed;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    auto& hotKeys = HotKeys();
    DWORD tid = CurrentThread().tid;
    auto it = std::find_if(hotKeys.begin(), hotKeys.end(), [&](const HotKey& h) {
      // A window's hot key can be removed from any thread; without a window, the id counts per
      // thread.
      return h.hwnd == hwnd && h.id == id && (hwnd || h.tid == tid);
    });
    if (it == hotKeys.end()) {
      SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
      return FALSE;
    }
    removed = *it;
    hotKeys.erase(it);
  }
  // Call waits for the task, so the reference to the local copy stays valid; the lock is already
  // released, as in RegisterHotKey.
  if (desktop::Available()) desktop::Call([&] { UngrabKey(removed.modifiers, removed.key); });
  return TRUE;
}
