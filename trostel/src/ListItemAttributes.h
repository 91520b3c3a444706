// The looks of a list's rows, read alike by a list and by a combo box, whose
// drop list draws its rows as a list does.
#pragma once

#include <cwchar>
#include <vector>

#include "trostel/Attributes.h"
#include "trostel/List.h"

namespace Trostel {

namespace listitem {

// The member is a template argument, so Colour<C, &I::dwBkColor> is an ordinary function that fits
// a table entry without capturing anything. ParseColor writes straight into the owner's row info.
template <class C, DWORD TListInfoUI::*Field>
bool Colour(C& owner, LPCTSTR value) {
  ParseColor(value, &(owner.GetListInfo()->*Field));
  return false;
}

template <class C, CDuiString TListInfoUI::*Field>
bool Image(C& owner, LPCTSTR value) {
  // The string is stored as given; nothing is loaded or checked here.
  owner.GetListInfo()->*Field = value;
  return false;
}

// Bits in `clear` go before bits in `set` come in, so a bit named in both ends up set and bits in
// neither keep their value.
inline void SetTextStyle(TListInfoUI* info, UINT clear, UINT set) {
  info->uTextStyle = (info->uTextStyle & ~clear) | set;
}

}  // namespace listitem

// `own` followed by the row attributes of an owner of list rows.
template <class C>
std::vector<typename CAttributeTable<C>::Entry> WithListItemAttributes(
    std::vector<typename CAttributeTable<C>::Entry> own) {
  using I = TListInfoUI;
  using namespace listitem;
  own.insert(own.end(), {
      {L"itemfont", [](C& c, LPCTSTR value) { return c.GetListInfo()->nFont = ParseInt(value), false; }},
      {L"itemtextpadding",
       [](C& c, LPCTSTR value) { return c.GetListInfo()->rcTextPadding = ParseRect(value), false; }},
      {L"itemtextcolor", Colour<C, &I::dwTextColor>},
      {L"itembkcolor", Colour<C, &I::dwBkColor>},
      {L"itemselectedtextcolor", Colour<C, &I::dwSelectedTextColor>},
      {L"itemselectedbkcolor", Colour<C, &I::dwSelectedBkColor>},
      {L"itemhotbkcolor", Colour<C, &I::dwHotBkColor>},
      {L"itemhottextcolor", Colour<C, &I::dwHotTextColor>},
      {L"itemdisabledtextcolor", Colour<C, &I::dwDisabledTextColor>},
      {L"itemdisabledbkcolor", Colour<C, &I::dwDisabledBkColor>},
      {L"itemlinecolor", Colour<C, &I::dwLineColor>},
      {L"itembkimage", Image<C, &I::sBkImage>},
      {L"itemhotimage", Image<C, &I::sHotImage>},
      {L"itemselectedimage", Image<C, &I::sSelectedImage>},
      {L"itemdisabledimage", Image<C, &I::sDisabledImage>},
      {L"itemaltbk", [](C& c, LPCTSTR value) { return c.GetListInfo()->bAlternateBk = ParseBool(value), false; }},
      {L"itemalign", [](C& c, LPCTSTR value) {
         // Matching is case-sensitive, and a value other than center or right means left. DT_LEFT
         // is 0, so for left it is the clearing of DT_CENTER and DT_RIGHT that does the work.
         const bool center = wcscmp(value, L"center") == 0, right = wcscmp(value, L"right") == 0;
         SetTextStyle(c.GetListInfo(), DT_LEFT | DT_CENTER | DT_RIGHT, center ? DT_CENTER : right ? DT_RIGHT : DT_LEFT);
         return false;
       }},
      {L"itemendellipsis", [](C& c, LPCTSTR value) {
         // One of the two masks is 0 either way: on sets DT_END_ELLIPSIS, off clears it, and the
         // alignment bits stay as they were.
         const bool on = ParseBool(value);
         SetTextStyle(c.GetListInfo(), on ? 0 : DT_END_ELLIPSIS, on ? DT_END_ELLIPSIS : 0);
         return false;
       }},
      {L"itemshowhtml", [](C& c, LPCTSTR value) { return c.GetListInfo()->bShowHtml = ParseBool(value), false; }},
  });
  return own;
}

}  // namespace Trostel
