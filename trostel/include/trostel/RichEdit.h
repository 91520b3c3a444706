// A rich edit as a document model: text with character formats, paragraph
// formats, embedded objects (one U+FFFC each), link ranges, selection,
// undo, read-only and a text limit. Paragraphs end with '\r' inside.
// Its view draws the formatted runs, paragraphs with indents and spacing,
// embedded pictures (animated ones on the window's animation clock) and
// links (hand cursor, "urlitemclick"), with selection by mouse and keys,
// a blinking caret that places the input method's pre-edit, the desktop
// clipboard and vertical scrolling.
//
// Threads: UI thread only (the thread that created the control's window);
// other threads reach a window through PostMessageW or SendMessageW. The
// clipboard text (SetClipboardText, GetClipboardText) is locked: any thread.
#pragma once

#include <map>
#include <memory>
#include <unordered_map>

#include <richedit.h>

#include "trostel/Label.h"

namespace Trostel {

// An embedded object: a picture (often animated) shown at its U+FFFC.
struct UILIB_API TRichEditObject {
  CDuiString sPath;       // the picture file
  DWORD_PTR dwUser = 0;   // the owner's value (its image object)
  SIZE szSize{20, 20};
  bool bAnimated = false;
  bool bAnimating = false;  // cleared when the object leaves the text
};

// What the owner decides for pastes, drops and objects.
class UILIB_API IRichEditCallbackUI {
 public:
  virtual ~IRichEditCallbackUI() = default;
  virtual HRESULT QueryInsertObject(const TRichEditObject& object) { (void)object; return S_OK; }
  // An object is leaving the text (deleted, replaced, cleared).
  virtual HRESULT DeleteObject(TRichEditObject& object) { (void)object; return S_OK; }
  // Asked first with really false; a failure with really true means the
  // edit inserts nothing itself.
  virtual HRESULT QueryAcceptData(UINT operation, bool really) { (void)operation; (void)really; return S_OK; }
};

class UILIB_API CRichEditUI : public CLabelUI {
 public:
  CRichEditUI();
  ~CRichEditUI() override;
  LPCTSTR GetClass() const override { return L"RichEditUI"; }
  LPVOID GetInterface(LPCTSTR name) override;
  UINT GetControlFlags() const override;

  // Text in and out. GetText gives paragraph ends as "\r\n".
  CDuiString GetText() const override;
  void SetText(LPCTSTR text) override;
  LONG GetTextLength() const { return static_cast<LONG>(m_text.size()); }
  CDuiString GetTextRange(LONG cpMin, LONG cpMax) const;
  void AppendText(LPCTSTR text, bool canUndo = false);
  void InsertText(LONG cp, LPCTSTR text, bool canUndo = false);

  // Selection; cpMax -1 means the end.
  void SetSel(LONG cpMin, LONG cpMax);
  void GetSel(LONG& cpMin, LONG& cpMax) const { cpMin = m_selMin; cpMax = m_selMax; }
  CHARRANGE GetSel() const { return CHARRANGE{m_selMin, m_selMax}; }
  void SetSelAll() { SetSel(0, -1); }
  void SetSelNone() { SetSel(GetTextLength(), GetTextLength()); }
  CDuiString GetSelText() const { return GetTextRange(m_selMin, m_selMax); }
  // Replaces the selection (text limit applies); returns the characters
  // inserted.
  LONG ReplaceSel(LPCTSTR text, bool canUndo = false);
  void Clear() { ReplaceSel(L"", true); }

  bool IsReadOnly() const { return m_bReadOnly; }
  void SetReadOnly(bool readOnly = true) { m_bReadOnly = readOnly; }
  LONG GetLimitText() const { return m_lLimit; }
  void SetLimitText(LONG limit) { m_lLimit = limit > 0 ? limit : 32767; }
  bool IsWantReturn() const { return m_bWantReturn; }
  void SetWantReturn(bool want = true) { m_bWantReturn = want; }
  bool IsWordWrap() const { return m_bWordWrap; }
  void SetWordWrap(bool wrap = true) {
    m_bWordWrap = wrap;
    m_bLinesValid = false;
  }
  bool IsMultiLine() const { return m_bMultiLine; }

  // Character and paragraph formats.
  bool SetDefaultCharFormat(const CHARFORMAT2W& cf);
  bool GetDefaultCharFormat(CHARFORMAT2W& cf) const;
  bool SetSelectionCharFormat(const CHARFORMAT2W& cf);
  // The format at the selection start (of its first character when the
  // selection is not empty).
  DWORD GetSelectionCharFormat(CHARFORMAT2W& cf) const;
  bool GetCharFormat(LONG cp, CHARFORMAT2W& cf) const;
  bool SetParaFormat(const PARAFORMAT2& pf);
  bool GetParaFormat(LONG cp, PARAFORMAT2& pf) const;

  // Links: a range with its target; characters get CFE_LINK.
  bool SetLink(LONG cpMin, LONG cpMax, LPCTSTR target);
  // Appends text as a link to the target.
  void InsertUrl(LPCTSTR target, LPCTSTR text);
  // The target of the link at a character, or empty.
  CDuiString GetLinkAt(LONG cp) const;
  bool GetLinkRange(LONG cp, CHARRANGE& range) const;

  // With detection on, web addresses in the text ("http://", "https://",
  // "www.") are links to themselves, kept up to date as the text changes.
  void SetAutoURLDetect(bool detect);
  bool GetAutoURLDetect() const { return m_bAutoUrl; }

  // Embedded objects, in text order.
  bool InsertObject(const TRichEditObject& object);
  // Decodes a picture file for objects of this edit (once per path, until
  // the text is replaced); false when it cannot be read. `size` gets its
  // own size.
  bool LoadPicture(LPCTSTR path, SIZE* size = nullptr);
  int GetObjectCount() const;
  TRichEditObject* GetObjectAt(int index, LONG* cp = nullptr) const;
  TRichEditObject* GetObjectAtChar(LONG cp) const;
  void SetCallback(IRichEditCallbackUI* callback) { m_pCallback = callback; }
  IRichEditCallbackUI* GetCallback() const { return m_pCallback; }

  // Clipboard: the desktop's. Copy puts the selection's text and its first
  // picture there; a paste of a picture alone inserts it as an object (a
  // PNG file in the temporary folder).
  static void SetClipboardText(LPCTSTR text);
  static CDuiString GetClipboardText();
  void Copy();
  void Cut();
  // The owner's callback may take the paste over (and refuse the edit's
  // own); otherwise the clipboard text is inserted as plain text.
  bool Paste();

  // Undo steps kept (the oldest go first); 0 keeps none.
  void SetUndoLimit(int limit);
  int GetUndoLimit() const { return static_cast<int>(m_undoLimit); }
  bool CanUndo() const { return !m_undo.empty(); }
  bool Undo();
  bool CanRedo() const { return !m_redo.empty(); }
  bool Redo();
  void EmptyUndoBuffer() { m_undo.clear(); m_redo.clear(); }

  // Layout of the text in the control (wrapped at the control's width).
  int GetLineCount() const;
  LONG LineFromChar(LONG cp) const;
  LONG LineIndex(LONG line) const;
  LONG CharFromPos(POINT pt) const;
  POINT PosFromChar(LONG cp) const;
  // The character index nearest to a point (where a click puts the caret).
  LONG CaretFromPos(POINT pt) const;
  // Vertical scrolling in pixels, as containers scroll.
  SIZE GetScrollPos() const { return SIZE{0, m_iScrollY}; }
  SIZE GetScrollRange() const;
  void SetScrollPos(SIZE pos);
  void LineUp();
  void LineDown();
  void PageUp();
  void PageDown();
  void HomeUp() { SetScrollPos({0, 0}); }
  void EndDown();
  // The first line shown.
  int GetScrollLine() const;
  bool IsCaretShown() const { return m_bCaretOn; }

  void PaintText(HDC hDC) override;
  static constexpr UINT kCaretTimerId = 0x0E02;

  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  static const CAttributeTable<CRichEditUI>& GetAttributeTable();
  void SetPos(RECT rc, bool needInvalidate = true) override;

 private:
  // Events and keys, one handler a row of DoEvent's tables.
  bool OnCharEvent(TEventUI& event);
  bool OnKeyDownEvent(TEventUI& event);
  bool OnSetFocusEvent(TEventUI& event);
  bool OnKillFocusEvent(TEventUI& event);
  bool OnTimerEvent(TEventUI& event);
  bool OnSetCursorEvent(TEventUI& event);
  bool OnButtonDownEvent(TEventUI& event);
  bool OnMouseMoveEvent(TEventUI& event);
  bool OnDoubleClickEvent(TEventUI& event);
  bool OnButtonUpEvent(TEventUI& event);
  bool OnScrollWheelEvent(TEventUI& event);
  bool OnIgnoredEvent(TEventUI& event);
  void OnSelectAllKey(bool shift);
  void OnCopyKey(bool shift);
  void OnCutKey(bool shift);
  void OnPasteKey(bool shift);
  void OnUndoKey(bool shift);
  void OnRedoKey(bool shift);
  void OnDocumentStartKey(bool shift);
  void OnDocumentEndKey(bool shift);
  void OnWordLeftKey(bool shift);
  void OnWordRightKey(bool shift);
  void OnDeleteKey(bool shift);
  void OnInsertKey(bool shift);
  void OnLeftKey(bool shift);
  void OnRightKey(bool shift);
  void OnUpKey(bool shift);
  void OnDownKey(bool shift);
  void OnPageUpKey(bool shift);
  void OnPageDownKey(bool shift);
  void OnLineStartKey(bool shift);
  void OnLineEndKey(bool shift);
  // The caret to `to` (kept inside the text), the selection growing from
  // its anchor with `extend`.
  void MoveCaretTo(LONG to, bool extend);
  void MoveCaretLine(bool up, bool shift);
  void MoveCaretPage(bool up, bool shift);
  // The end of the selection the caret is not at.
  LONG SelectionAnchor() const;

  struct Cell {
    int format = 0;
    int para = 0;
    int link = -1;
    std::shared_ptr<TRichEditObject> object;
  };
  struct Snapshot {
    std::wstring text;
    std::vector<Cell> cells;
    LONG selMin, selMax;
  };
  struct Line {
    LONG start, end;  // [start, end) including the paragraph end
    int top, height;  // the whole box, paragraph spacing included
    int textTop, textHeight;  // the characters' part of the box
  };
  struct Picture;

  int FormatIndex(const CHARFORMAT2W& cf);
  int ParaIndex(const PARAFORMAT2& pf);
  void ToCharFormat(int index, CHARFORMAT2W& cf) const;
  void Edit(LONG cpMin, LONG cpMax, const std::wstring& text, bool canUndo, int format,
            const std::shared_ptr<TRichEditObject>& object = nullptr);
  void PushUndo();
  // Moves the newest state of `from` in, keeping the current one in `to`.
  bool Restore(std::vector<Snapshot>& from, std::vector<Snapshot>& to);
  void ReleaseObjects(LONG cpMin, LONG cpMax);
  // Re-marks the detected addresses of the paragraphs holding [cpMin, cpMax).
  void DetectUrls(LONG cpMin, LONG cpMax);
  void SetLinkEffect(LONG cp, bool link);
  void Changed();
  // The layout is redone from the paragraph of `cp` on.
  void Relayout(LONG cp);
  const std::vector<Line>& Lines() const;
  void LayoutFrom(size_t line, LONG start, int top) const;
  bool OneCharacterLeft(LONG cp) const;
  int Advance(LONG cp, int x) const;
  // Steps of LayoutFrom.
  const PARAFORMAT2& ParagraphOfLine(LONG start) const;
  LONG PlaceLine(LONG start, bool wrap, int limit, int& x) const;
  LONG WrapPoint(LONG start, LONG cp) const;
  int AlignLine(const PARAFORMAT2& pf, LONG start, LONG end, int room) const;
  int LineTextHeight(LONG start, LONG end) const;
  int SpacedLineHeight(const PARAFORMAT2& pf, int textHeight) const;
  TFontInfo FontOf(int format) const;
  int FontHeight(int format) const;
  SIZE ObjectSize(const TRichEditObject& object) const;
  int CharWidth(LONG cp) const;
  RECT TextArea() const;
  bool UserEdit(LONG cpMin, LONG cpMax, const std::wstring& text);
  size_t LineAt(LONG cp) const;
  size_t LineAtY(int y) const;
  void Select(LONG anchor, LONG caret);
  void CaretMoved(bool scroll = true);
  void EnsureCaretVisible();
  void PlaceSystemCaret();
  void RestartBlink();
  void StopBlink();
  LONG WordStart(LONG cp) const;
  LONG WordEnd(LONG cp) const;
  Picture* PictureOf(const TRichEditObject& object) const;
  // Steps of PaintLine.
  bool IsSelected(LONG cp) const;
  void FillSelection(HDC hDC, const RECT& rc) const;
  LONG RunEnd(LONG cp, LONG lineEnd) const;
  void PaintRun(HDC hDC, LONG cp, LONG end, const RECT& rc, const RECT& clip) const;
  void PaintObject(HDC hDC, const TRichEditObject& object, int x, int bottom, const RECT& clip, bool selected) const;
  bool PastePicture();
  HFONT FontHandle(int format) const;
  void ReleaseFonts() const;
  void PaintLine(HDC hDC, const Line& line, const RECT& area, const RECT& clip) const;

  std::wstring m_text;
  std::vector<Cell> m_cells;
  std::vector<CHARFORMAT2W> m_formats;  // 0 is the default format
  std::vector<PARAFORMAT2> m_paras;     // 0 is the default paragraph
  struct LinkRange {
    std::wstring target;
  };
  std::vector<LinkRange> m_links;
  LONG m_selMin = 0;
  LONG m_selMax = 0;
  int m_iInsertFormat = 0;
  bool m_bReadOnly = false;
  bool m_bWantReturn = true;
  bool m_bWordWrap = true;
  bool m_bMultiLine = true;
  bool m_bAutoUrl = false;
  size_t m_undoLimit = 100;
  LONG m_lLimit = 32767;
  int m_iScrollY = 0;
  LONG m_lCaret = 0;  // the moving end of the selection
  bool m_bCaretOn = false;
  bool m_bSystemCaret = false;
  bool m_bDragging = false;
  LONG m_lDownCp = -1;
  IRichEditCallbackUI* m_pCallback = nullptr;
  std::vector<Snapshot> m_undo;
  std::vector<Snapshot> m_redo;
  mutable std::vector<Line> m_lines;
  mutable bool m_bLinesValid = false;
  mutable int m_iLinesWidth = -1;
  mutable LONG m_lLayoutFrom = 0;  // first character whose lines are stale
  mutable std::vector<int> m_x;    // per character: left edge in its line
  mutable std::vector<int> m_w;    // per character: advance
  mutable std::unordered_map<uint64_t, int> m_widths;  // (format, char)
  mutable std::vector<int> m_fontHeights;                // by format
  mutable std::vector<HFONT> m_fonts;                    // by format
  mutable std::map<std::wstring, std::unique_ptr<Picture>> m_pictures;
};

}  // namespace Trostel
