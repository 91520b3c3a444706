// Virtual-key codes from X key symbols (the unshifted symbol of a key, so
// Shift+A is still 'A'), with the US layout's punctuation keys as OEM keys.
#include "X11Native.h"

#include <X11/keysym.h>

#include <utility>

namespace platform::detail {

namespace {

// Both lookups scan this table from the top and stop at the first match, so order matters when
// going from virtual key to symbol. VK_RETURN gives XK_Return and not XK_KP_Enter, and VK_DELETE
// gives XK_Delete and not XK_KP_Delete. When a virtual key gets a further symbol, keep the
// preferred one first.
constexpr std::pair<unsigned long, UINT> kKeys[] = {
    {XK_BackSpace, VK_BACK}, {XK_Tab, VK_TAB}, {XK_ISO_Left_Tab, VK_TAB}, {XK_Clear, VK_CLEAR},
    {XK_Return, VK_RETURN}, {XK_KP_Enter, VK_RETURN}, {XK_Pause, VK_PAUSE}, {XK_Caps_Lock, VK_CAPITAL},
    {XK_Escape, VK_ESCAPE}, {XK_space, VK_SPACE}, {XK_Prior, VK_PRIOR}, {XK_Next, VK_NEXT}, {XK_End, VK_END},
    {XK_Home, VK_HOME}, {XK_Left, VK_LEFT}, {XK_Up, VK_UP}, {XK_Right, VK_RIGHT}, {XK_Down, VK_DOWN},
    {XK_Select, VK_SELECT}, {XK_Print, VK_SNAPSHOT}, {XK_Execute, VK_EXECUTE}, {XK_Insert, VK_INSERT},
    {XK_Delete, VK_DELETE}, {XK_Help, VK_HELP}, {XK_Super_L, VK_LWIN}, {XK_Super_R, VK_RWIN}, {XK_Menu, VK_APPS},
    {XK_KP_0, VK_NUMPAD0}, {XK_KP_1, VK_NUMPAD1}, {XK_KP_2, VK_NUMPAD2}, {XK_KP_3, VK_NUMPAD3},
    {XK_KP_4, VK_NUMPAD4}, {XK_KP_5, VK_NUMPAD5}, {XK_KP_6, VK_NUMPAD6}, {XK_KP_7, VK_NUMPAD7},
    {XK_KP_8, VK_NUMPAD8}, {XK_KP_9, VK_NUMPAD9}, {XK_KP_Insert, VK_INSERT}, {XK_KP_End, VK_END},
    {XK_KP_Down, VK_DOWN}, {XK_KP_Next, VK_NEXT}, {XK_KP_Left, VK_LEFT}, {XK_KP_Begin, VK_CLEAR},
    {XK_KP_Right, VK_RIGHT}, {XK_KP_Home, VK_HOME}, {XK_KP_Up, VK_UP}, {XK_KP_Prior, VK_PRIOR},
    {XK_KP_Delete, VK_DELETE}, {XK_KP_Multiply, VK_MULTIPLY}, {XK_KP_Add, VK_ADD},
    {XK_KP_Separator, VK_SEPARATOR}, {XK_KP_Subtract, VK_SUBTRACT}, {XK_KP_Decimal, VK_DECIMAL},
    {XK_KP_Divide, VK_DIVIDE}, {XK_Num_Lock, VK_NUMLOCK}, {XK_Scroll_Lock, VK_SCROLL},
    {XK_Shift_L, VK_SHIFT}, {XK_Shift_R, VK_SHIFT}, {XK_Control_L, VK_CONTROL}, {XK_Control_R, VK_CONTROL},
    {XK_Alt_L, VK_MENU}, {XK_Alt_R, VK_MENU}, {XK_Meta_L, VK_MENU}, {XK_Meta_R, VK_MENU},
    {XK_ISO_Level3_Shift, VK_MENU}, {XK_semicolon, VK_OEM_1}, {XK_equal, VK_OEM_PLUS}, {XK_comma, VK_OEM_COMMA},
    {XK_minus, VK_OEM_MINUS}, {XK_period, VK_OEM_PERIOD}, {XK_slash, VK_OEM_2}, {XK_grave, VK_OEM_3},
    {XK_bracketleft, VK_OEM_4}, {XK_backslash, VK_OEM_5}, {XK_bracketright, VK_OEM_6},
    {XK_apostrophe, VK_OEM_7},
};

}  // namespace

// Letters, digits and function keys are computed from their ranges and the rest comes from kKeys.
// Both letter cases fold to the capital: XK_c lies 2 above XK_a, so it gives 'A' + 2, which is
// 'C'.
UINT VirtualKeyFromKeySym(unsigned long keysym) {
  if (keysym >= XK_a && keysym <= XK_z) return UINT('A' + (keysym - XK_a));
  if (keysym >= XK_A && keysym <= XK_Z) return UINT(keysym);
  if (keysym >= XK_0 && keysym <= XK_9) return UINT(keysym);
  if (keysym >= XK_F1 && keysym <= XK_F24) return UINT(VK_F1 + (keysym - XK_F1));
  for (const auto& [sym, key] : kKeys) {
    if (sym == keysym) return key;
  }
  return 0;
}

// A letter comes back as its lower-case symbol, the unshifted one, so 'C' gives XK_c.
unsigned long KeySymFromVirtualKey(UINT key) {
  if (key >= 'A' && key <= 'Z') return XK_a + (key - 'A');
  if (key >= '0' && key <= '9') return key;
  if (key >= VK_F1 && key <= VK_F1 + 23) return XK_F1 + (key - VK_F1);
  // The sided codes are not in kKeys, where both Shift symbols map to VK_SHIFT. Without these
  // cases they would end at 0.
  switch (key) {
    case VK_LSHIFT: return XK_Shift_L;
    case VK_RSHIFT: return XK_Shift_R;
    case VK_LCONTROL: return XK_Control_L;
    case VK_RCONTROL: return XK_Control_R;
    case VK_LMENU: return XK_Alt_L;
    case VK_RMENU: return XK_Alt_R;
  }
  // VK_SHIFT, VK_CONTROL and VK_MENU are answered here with the left key alone, which is why
  // NativeAsyncKeyState lists both sides itself.
  for (const auto& [sym, vk] : kKeys) {
    if (vk == key) return sym;
  }
  return 0;
}

}  // namespace platform::detail
