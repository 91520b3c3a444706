/*
 * Turns the content of the chat input into message elements and back, and ties the font bar's
 * controls to the stored font. CollectInputParts reads text and pictures out of the box,
 * PlaceUploadLinks later puts the upload links into such elements by position, and
 * ReturnPartsToInput rebuilds the box from a message that could not go out. LoadFontBar fills the
 * controls that SaveFontBar and FontOfBar read, so it has to run first. Small helpers choose
 * files, drive the upload bar and remove queued key characters.
 */
#include "ui/chat/ChatInputParts.h"

#include <cwchar>
#include <cwctype>
#include <iterator>

#include <commdlg.h>

#include "app/IniConfig.h"
#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "net/NetLayerInterface.h"
#include "ui/chat/ChatRender.h"
#include "ui/chat/RichEditOleEx.h"

using namespace Trostel;

namespace {

constexpr int kPictureWidth = 670;
constexpr int kPictureHeight = 240;
constexpr DWORD kChatFontMask = 0xE0000007;

struct EffectButton {
  const wchar_t* name;
  DWORD effect;
};
// The order is fixed: LoadFontBar gives button i the flag i, and the flags are loaded as bold,
// italic, underline.
const EffectButton kEffectButtons[] = {{L"boldbtn", CFE_BOLD}, {L"italicbtn", CFE_ITALIC}, {L"underlinebtn", CFE_UNDERLINE}};

std::wstring ComboText(CControlUI* control) {
  auto* combo = static_cast<CComboUI*>(control);
  if (!combo || combo->GetCurSel() < 0) return std::wstring();
  CControlUI* item = combo->GetItemAt(combo->GetCurSel());
  return item ? item->GetText().str() : std::wstring();
}

// Text without a leading number gives 0: an empty stored index selects the first entry, and an
// empty size falls to the default in FontOfBar.
int DecimalOf(const wchar_t* text) { return static_cast<int>(std::wcstol(text, nullptr, 10)); }

int ComboIndex(CControlUI* control) { return control ? static_cast<CComboUI*>(control)->GetCurSel() : 0; }

bool OptionSelected(CControlUI* control) { return control && static_cast<COptionUI*>(control)->IsSelected(); }

const wchar_t kPictureFilters[] =
    L"图片文件(*.png,*.gif,*.jpg,*.bmp)\0*.png;*.gif;*.jpg;*.bmp\0GIF(*.gif)\0*.gif\0BMP(*.bmp)\0*.bmp\0"
    L"JPG(*.jpg)\0*.jpg\0";
const wchar_t kAllFilesFilter[] = L"所有文件(*.*)\0*.*\0";

}  // namespace

std::wstring ChooseFile(HWND owner, bool filesFirst) {
  // The dialog wants zero-terminated texts in pairs and one more zero at the very end. Lengths are
  // passed because a plain pointer would stop at the first zero; the -1 drops only the literal's
  // own terminator.
  std::wstring filters = filesFirst ? std::wstring(kAllFilesFilter, std::size(kAllFilesFilter) - 1) +
                                          std::wstring(kPictureFilters, std::size(kPictureFilters) - 1)
                                    : std::wstring(kPictureFilters, std::size(kPictureFilters) - 1) +
                                          std::wstring(kAllFilesFilter, std::size(kAllFilesFilter) - 1);
  filters.push_back(L'\0');
  // The dialog starts in the user's documents rather than a drive's root.
  const std::wstring folder = GetDocumentsFolder();
  // A path that does not fit makes the dialog call fail, and the caller gets the same empty string
  // as after a cancel.
  wchar_t path[260] = {};
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filters.c_str();
  dialog.lpstrFile = path;
  dialog.nMaxFile = 260;
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  return ::GetOpenFileNameW(&dialog) ? std::wstring(path) : std::wstring();
}

bool IsPictureFile(const std::wstring& path) {
  // Judges by the name alone: photo.JPG passes. For a dot in a folder name the remainder contains
  // a backslash and matches nothing.
  const size_t dot = path.find_last_of(L'.');
  if (dot == std::wstring::npos) return false;
  std::wstring extension = path.substr(dot + 1);
  for (wchar_t& c : extension) c = static_cast<wchar_t>(towlower(c));
  for (const wchar_t* known : {L"png", L"gif", L"jpg", L"jpeg", L"bmp"}) {
    if (extension == known) return true;
  }
  return false;
}

bool CollectInputParts(CRichEditUI* input, std::vector<Element*>& parts, std::vector<std::string>& uploads) {
  const std::wstring text = input ? input->GetText().str() : std::wstring();
  bool needsUpload = false;
  std::wstring run;
  auto flushRun = [&] {
    if (run.empty()) return;
    auto* part = new TextEle;
    part->content = WideStringToUtf8(run);
    parts.push_back(part);
    run.clear();
  };
  for (size_t cp = 0; cp < text.size(); ++cp) {
    // The placeholder counts as a picture only if an object sits there; otherwise the character
    // stays text. A box with ab, a picture and c gives three parts: text, picture, text.
    TRichEditObject* object = text[cp] == 0xFFFC ? input->GetObjectAtChar(static_cast<LONG>(cp)) : nullptr;
    if (!object) {
      run += text[cp];
      continue;
    }
    flushRun();
    auto* picture = new ImageEle;
    picture->isAbsolutePath = true;
    picture->width = kPictureWidth;
    picture->height = kPictureHeight;
    picture->content = WideStringToUtf8(object->sPath.str());
    // The check lower-cases the path, which names another file here.
    const std::string path = picture->content;
    if (!picture->CheckEmoticon()) needsUpload = true;
    picture->content = path;
    // Each picture is listed, emoticons too, in the order of the parts, because PlaceUploadLinks
    // pairs links with elements by position alone.
    uploads.push_back(path);
    parts.push_back(picture);
  }
  flushRun();
  return needsUpload;
}

bool PlaceUploadLinks(CChatMsgRecord& record, const std::vector<std::string>& links) {
  size_t next = 0;
  for (Element* part : record.elements) {
    if (part->GetType() != ELEMENT_IMAGE && part->GetType() != ELEMENT_FILE) continue;
    // Too few links give false, with the elements before this one already changed; surplus links
    // are ignored. For text, picture, file, the first link goes to the picture and the second to
    // the file.
    if (next >= links.size()) return false;
    if (part->GetType() == ELEMENT_IMAGE) {
      static_cast<ImageEle*>(part)->url = links[next++];
    } else {
      auto* file = static_cast<FileEle*>(part);
      file->link = links[next++];
      file->content = file->link;
    }
  }
  return true;
}

void WriteInputParts(CRichEditUI* input, const std::vector<Element*>& parts, HWND host, const CHARFORMAT2W& font) {
  for (Element* part : parts) {
    input->SetSelNone();
    if (part->GetType() == ELEMENT_TEXT) {
      input->AppendText(Utf8ToWide(part->content).c_str());
    } else if (part->GetType() == ELEMENT_IMAGE) {
      const std::wstring path = Utf8ToWide(static_cast<ImageEle*>(part)->GetLocalPath());
      InsertImageObject(input, path.c_str(), host, ::GetSysColor(COLOR_WINDOW));
    } else if (part->GetType() == ELEMENT_FILE) {
      auto* file = static_cast<FileEle*>(part);
      AppendDownloadLink(input, font, Utf8ToWide(file->GetLocalPath()), Utf8ToWide(file->fileName));
    }
  }
}

void ReturnPartsToInput(CRichEditUI* input, CChatMsgRecord& failed, HWND host, const CHARFORMAT2W& font) {
  std::vector<Element*> parts;
  for (Element* part : failed.elements) {
    if (part->GetType() != ELEMENT_FILE) parts.push_back(part);
    else delete part;
  }
  // The remaining elements now belong to parts and are deleted at the end, so the record must let
  // go of them.
  failed.elements.clear();
  std::vector<std::string> uploads;
  // Adds what was typed meanwhile behind the returned parts, and must read it before the box is
  // cleared: hello coming back while bye is in the box gives hellobye.
  CollectInputParts(input, parts, uploads);
  ClearRichEdit(input);
  WriteInputParts(input, parts, host, font);
  for (Element* part : parts) delete part;
}

COLORREF LoadFontBar(CPaintManagerUI& manager) {
  int colour = 0;
  std::wstring face, size;
  bool effects[3] = {};
  // Face and size come back as list indexes in text form, the way SaveFontBar writes them, not as
  // names.
  LoadChatFont(colour, face, size, effects[0], effects[1], effects[2]);
  if (auto* faces = static_cast<CComboUI*>(manager.FindControl(L"font_type")))
    faces->SelectItem(DecimalOf(face.c_str()), false, false);
  if (auto* sizes = static_cast<CComboUI*>(manager.FindControl(L"font_size")))
    sizes->SelectItem(DecimalOf(size.c_str()), false, false);
  for (size_t i = 0; i < std::size(kEffectButtons); ++i) {
    if (auto* option = static_cast<COptionUI*>(manager.FindControl(kEffectButtons[i].name)))
      option->Selected(effects[i], false);
  }
  return static_cast<COLORREF>(colour) & 0xFFFFFF;
}

void SaveFontBar(CPaintManagerUI& manager, COLORREF colour) {
  CControlUI* faces = manager.FindControl(L"font_type");
  CControlUI* sizes = manager.FindControl(L"font_size");
  SaveChatFont(static_cast<int>(colour), std::to_wstring(ComboIndex(faces)), std::to_wstring(ComboIndex(sizes)),
               OptionSelected(manager.FindControl(L"boldbtn")), OptionSelected(manager.FindControl(L"italicbtn")),
               OptionSelected(manager.FindControl(L"underlinebtn")));
  // Unlike the settings, the network layer gets the selected texts and not their indexes.
  CNetLayerInterface::Instance().SetChatFont(WideStringToUtf8(ComboText(sizes)), static_cast<int>(colour),
                                             WideStringToUtf8(ComboText(faces)));
}

CHARFORMAT2W FontOfBar(CPaintManagerUI& manager, COLORREF colour) {
  CHARFORMAT2W font{};
  font.cbSize = sizeof font;
  font.dwMask = kChatFontMask;
  const int points = DecimalOf(ComboText(manager.FindControl(L"font_size")).c_str());
  // yHeight is in twips: 12 points give 240. A size outside 9 to 32, or none chosen, becomes 200,
  // which is 10 points.
  font.yHeight = points >= 9 && points <= 32 ? points * 20 : 200;
  font.crTextColor = colour;
  for (const EffectButton& button : kEffectButtons) {
    if (OptionSelected(manager.FindControl(button.name))) font.dwEffects |= button.effect;
  }
  std::wstring face = ComboText(manager.FindControl(L"font_type"));
  if (face.empty()) face = L"宋体";
  wcsncpy(font.szFaceName, face.c_str(), LF_FACESIZE - 1);
  return font;
}

bool ShowUploadBar(CPaintManagerUI& manager, int percent) {
  CControlUI* bar = manager.FindControl(L"processLayout");
  if (percent >= 0 && percent < 100) {
    if (bar) bar->SetVisible(true);
    if (auto* progress = static_cast<CProgressUI*>(manager.FindControl(L"fileproc"))) progress->SetValue(percent);
    return false;
  }
  // 100 and -1 end an upload: the bar is hidden and the caller told with true. Other values
  // outside 0 to 99 leave the bar as it is.
  if (percent != -1 && percent != 100) return false;
  if (bar) bar->SetVisible(false);
  return true;
}

void DropKeyCharacter(HWND window, bool systemKey) {
  const UINT message = systemKey ? WM_SYSCHAR : WM_CHAR;
  MSG queued{};
  // Looking without removing lets the loop stop at the first character that is not this key's, so
  // letters typed ahead are kept. Ctrl+Enter yields a line feed instead of a carriage return,
  // hence the test for both.
  while (::PeekMessageW(&queued, window, message, message, PM_NOREMOVE) && queued.wParam != 0) {
    const bool ours = systemKey ? (queued.wParam == 's' || queued.wParam == 'S')
                                : (queued.wParam == '\r' || queued.wParam == '\n');
    if (!ours) return;
    ::PeekMessageW(&queued, window, message, message, PM_REMOVE);
  }
}
