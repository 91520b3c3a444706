/*
 * Writes a drop-down's skin as XML text with the caller's width put in, builds it into a window's
 * paint manager and works out the height for a number of rows. The skin starts one pixel high, so
 * the window has to be resized to DropDownHeight once the number of rows is known.
 */
#include "ui/main/DropDownList.h"

using namespace Trostel;

std::wstring DropDownListSkinXml(int width) {
  CDuiString xml;
  xml.Format(
      L"<?xml version=\"1.0\" encoding=\"utf-8\"?>"
      L"<Window size=\"%d,1\" roundcorner=\"3,3\">"
      L"<Font name=\"宋体\" size=\"13\" bold=\"false\" />"
      L"<Font name=\"宋体\" size=\"12\" bold=\"false\" />"
      L"<Default name=\"VScrollBar\" value=\"width=&quot;9&quot; showbutton1=&quot;false&quot; showbutton2=&quot;false&quot; "
      L"thumbnormalimage=&quot;file='scrollbar.png' source='0,0,9,32' corner='0,4,0,4'&quot; "
      L"thumbhotimage=&quot;file='scrollbar.png' source='9,0,18,32' corner='0,4,0,4'&quot; "
      L"thumbpushedimage=&quot;file='scrollbar.png' source='18,0,27,32' corner='0,4,0,4'&quot; "
      L"bknormalimage=&quot;file='scrollbar.png' source='27,0,36,32' corner='0,4,0,4'&quot;\" />"
      L"<VerticalLayout bkcolor=\"#FFc0c0c0\" inset=\"9,9,9,9\">"
      L"<List name=\"UserList\" header=\"hidden\" bkcolor=\"#FFFAFAFA\" "
      L"itemhotimage=\"file='menu_hot_bk.png' corner='2,2,2,2'\" itemselectedimage=\"file='menu_hot_bk.png' corner='2,2,2,2'\" "
      L"itemdisabledbkcolor=\"#20000000\" itemfont=\"0\" vscrollbar=\"true\" />"
      L"</VerticalLayout></Window>",
      width);
  return xml.str();
}

bool BuildDropDownListSkin(CPaintManagerUI& manager, INotifyUI* notifier, int width) {
  CDialogBuilder builder;
  const std::wstring xml = DropDownListSkinXml(width);
  CControlUI* root = builder.Create(STRINGorID(xml.c_str()), nullptr, nullptr, &manager);
  if (!root) return false;
  manager.AttachDialog(root);
  if (notifier) manager.AddNotifier(notifier);
  return true;
}

// Three rows give 3 * 22 + 18 = 84 and nine give 216. From ten rows on the height stays at 240,
// and the list's vertical scroll bar reaches the rest.
int DropDownHeight(int rows, bool firstShow) {
  if (rows <= 0) return firstShow ? 1 : 0;
  if (rows >= 10) return 240;
  return rows * 22 + 18;
}
