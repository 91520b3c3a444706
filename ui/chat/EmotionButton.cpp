/*
 * Keeps two bitmaps of the same size: the clean one holds the background and the first frame of
 * each picture on the page, the shown one is a copy of it with the hover frame and the preview on
 * top. Once the control has its window, loading a set draws the clean one. After that a mouse move
 * or timer tick changes the hover or the frame, Redraw rebuilds the shown one, and DoPaint copies
 * it out. Pictures, paths and HitTest share one index from 0, so hover, preview and click mean the
 * same emoticon.
 */
#include "ui/chat/EmotionButton.h"

#include "model/EmoticonTable.h"

using namespace Trostel;

namespace {

constexpr COLORREF kHoverColour = RGB(0, 0, 255);
constexpr COLORREF kBoxColour = RGB(0, 138, 255);

// Cell size times columns and rows gives 360 by 180 in each set (30 * 12 by 30 * 6, 60 * 6 by 60 *
// 3), which lets LoadSet keep its bitmaps. rightBoxStart plus boxCells equals columns, so the
// right box ends at the grid's edge.
const EmotionSetGeometry kSets[] = {
    {30, 12, 6, 71, 24, 3, 9, L"", L"s%.2d.gif", L"file='emotionbk.png' xtiled='true' ytiled='true'"},
    {60, 6, 3, 15, 60, 2, 4, L"zindle", L"b%.2d.gif", L"file='zindbk.png' xtiled='true' ytiled='true'"},
    {60, 6, 3, 15, 60, 2, 4, L"vexo", L"j%.2d.gif", L"file='zindbk.png' xtiled='true' ytiled='true'"},
};

// The format pads the number to two digits: picture 7 of the second set is b07.gif in the zindle
// folder. The buffer takes 15 characters and the terminator, so a longer name needs a bigger one.
std::wstring PicturePath(const EmotionSetGeometry& set, int number) {
  wchar_t name[16];
  swprintf(name, 16, set.format, number);
  std::wstring path = GetEmoticonsFolder();
  if (*set.folder) path += std::wstring(L"\\") + set.folder;
  return path + L"\\" + name;
}

}  // namespace

// An index outside 0 to 2 gives the first set; the bound has to grow with kSets.
const EmotionSetGeometry& EmotionSet(int set) { return kSets[set < 0 || set > 2 ? 0 : set]; }

// The switch points lie apart so that the box does not jump at every step near the middle. With 12
// columns, a first hover on column 7 opens the left box, on column 6 the right one. The left box
// then stays until column 3 or less, or two hovers running in column 4; the right one until column
// 7 or more, or two running in column 6. Two running means a move to another row, as OnMouseMove
// ignores moves inside a cell.
int NextPreviewState(int state, bool hover, int column, int previous, int columns) {
  const int half = columns / 2;
  if (state == 0) return hover ? (column > half ? 1 : 2) : 0;
  if (!hover) return 0;
  if (state == 1) return column < 4 || (column == 4 && previous == 4) ? 2 : 1;
  return column > half || (column == half && previous == half) ? 1 : 2;
}

CEmotionButton::CEmotionButton(HWND owner) : m_owner(owner) { LoadSet(0); }

CEmotionButton::~CEmotionButton() {
  if (m_pManager) m_pManager->KillTimer(this, kTimerFrame);
  CMemoryCanvas::GiveBack(std::move(m_shown));
  CMemoryCanvas::GiveBack(std::move(m_clean));
}

void CEmotionButton::LoadSet(int set) {
  const EmotionSetGeometry& geometry = EmotionSet(set);
  m_set = set;
  m_cell = geometry.cell;
  m_columns = geometry.columns;
  m_rows = geometry.rows;
  m_perPage = geometry.columns * geometry.rows;
  // An old hover index could lie beyond the new set, such as 70 in a set of 15, so it goes before
  // the pictures do.
  m_hover = m_previous = -1;
  m_frame = m_frameCount = 0;
  m_previewState = 0;
  if (m_pManager) m_pManager->KillTimer(this, kTimerFrame);
  m_pictures.clear();
  m_paths.clear();
  for (int number = 1; number <= geometry.count; ++number) {
    m_paths[number - 1] = PicturePath(geometry, number);
    // A file that fails to load still takes its slot, which keeps m_pictures in step with m_paths
    // and m_count.
    m_pictures.push_back(std::make_unique<CEmotionPicture>(m_paths[number - 1]));
  }
  m_count = geometry.count;
  const int box = geometry.boxCells * m_cell;
  // For the first set box is 90, giving a left box from x 2 to 91 and a right one from 272 to 361.
  m_leftBox = {kOriginX + 1, kOriginY + 1, kOriginX + box, kOriginY + box};
  m_rightBox = {kOriginX + geometry.rightBoxStart * m_cell + 1, kOriginY + 1, kOriginX + m_columns * m_cell,
                kOriginY + box};
  // Every set draws all of its area: the bitmaps stay from set to set.
  if (!m_shown) m_shown = CMemoryCanvas::Take(kWidth, kHeight);
  if (!m_clean) m_clean = CMemoryCanvas::Take(kWidth, kHeight);
  // Before the grid joins its window the drawing waits for DoInit, which
  // has the window's images.
  if (m_pictures.empty() || !m_pManager) return;
  Invalidate();
  DrawClean();
  m_shown->CopyFrom(*m_clean, kWidth, kHeight);
}

void CEmotionButton::DoInit() {
  if (m_pictures.empty()) return;
  DrawClean();
  Redraw();
}

void CEmotionButton::DrawClean() {
  const EmotionSetGeometry& geometry = EmotionSet(m_set);
  const RECT all{0, 0, kWidth, kHeight};
  // The canvas may be a reused one that still holds another picker's drawing.
  FillRect(m_clean->dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (m_pManager) CRenderEngine::DrawImageString(m_clean->dc(), m_pManager, all, all, geometry.background);
  const int first = m_page * m_perPage;
  for (int n = first; n < first + m_perPage && n < m_count; ++n) {
    const int cell = n - first, column = cell % m_columns, row = cell / m_columns;
    m_pictures[n]->Draw(m_clean->dc(), 0, column * m_cell + 1 + kOriginX, row * m_cell + 1 + kOriginY,
                        geometry.drawn, geometry.drawn);
  }
}

void CEmotionButton::Redraw() {
  // Starting from the clean copy wipes the previous hover frame and preview, so nothing has to be
  // erased piece by piece.
  m_shown->CopyFrom(*m_clean, kWidth, kHeight);
  if (m_hover < 0) return;
  HDC dc = m_shown->dc();
  const int cell = m_hover - m_page * m_perPage, column = cell % m_columns, row = cell / m_columns;
  const int left = column * m_cell + kOriginX + 1;
  DrawFrameRect(dc, kHoverColour, left, row * m_cell + kOriginY + 1, left + m_cell - 2, row * m_cell + kOriginY + m_cell);
  if (m_previewState != 1 && m_previewState != 2) return;
  const RECT& box = m_previewState == 1 ? m_leftBox : m_rightBox;
  DrawFrameRect(dc, kBoxColour, box.left, box.top, box.right, box.bottom, true);
  const CEmotionPicture& picture = *m_pictures[m_hover];
  const int w = picture.Width(), h = picture.Height();
  // The preview has the picture's own size, centred: 24 pixels wide in a box from 2 to 91 starts
  // at (93 - 24) / 2 = 34.
  picture.Draw(dc, m_frame, (box.left + box.right - w) / 2, (box.top + box.bottom - h) / 2, w, h);
}

void CEmotionButton::DoPaint(HDC hDC, const RECT&) {
  if (m_shown) BitBlt(hDC, m_rcItem.left, m_rcItem.top, kWidth, kHeight, m_shown->dc(), 0, 0, SRCCOPY);
}

// Takes a point relative to the control. With 30-pixel cells and 12 columns, (65, 40) is row 1,
// column 2, so index 14. A cell after the last picture counts as no hit.
int CEmotionButton::HitTest(POINT pt) const {
  if (pt.x < kOriginX || pt.x >= kHitRight || pt.y < kOriginY || pt.y >= kHitBottom) return -1;
  const int index = (pt.y - kOriginY) / m_cell * m_columns + (pt.x - kOriginX) / m_cell;
  return index >= m_count ? -1 : index;
}

// Needs a hovered picture, since m_hover indexes m_pictures unchecked.
void CEmotionButton::StartFrameTimer() {
  if (!m_pManager) return;
  m_pManager->SetTimer(this, kTimerFrame, m_pictures[m_hover]->FrameDelay(m_frame));
}

void CEmotionButton::OnMouseMove(POINT pt) {
  const int index = HitTest({pt.x - m_rcItem.left, pt.y - m_rcItem.top});
  if (index == m_hover) return;
  // The old hover is saved before it is overwritten, because NextPreviewState needs the column the
  // cursor came from.
  m_previous = m_hover;
  m_frame = 0;
  m_hover = index;
  const int column = index >= 0 ? index % m_columns : -1;
  const int previous = m_previous >= 0 ? m_previous % m_columns : -1;
  m_previewState = NextPreviewState(m_previewState, index >= 0, column, previous, m_columns);
  m_frameCount = index >= 0 ? m_pictures[index]->FrameCount() : 0;
  Redraw();
  Invalidate();
  if (index >= 0) StartFrameTimer();
  else if (m_pManager) m_pManager->KillTimer(this, kTimerFrame);
}

void CEmotionButton::OnMouseLeave() {
  if (m_hover < 0) return;
  m_previous = m_hover;
  m_hover = -1;
  m_frame = 0;
  m_previewState = 0;
  if (m_pManager) m_pManager->KillTimer(this, kTimerFrame);
  Redraw();
  Invalidate();
}

void CEmotionButton::OnFrameTimer() {
  // Each tick is used once: the timer stops here and starts again with the next frame's own delay.
  // A still picture ends at the check below.
  if (m_pManager) m_pManager->KillTimer(this, kTimerFrame);
  if (m_hover < 0 || m_frameCount < 2) return;
  m_frame = (m_frame + 1) % m_frameCount;
  Redraw();
  Invalidate();
  StartFrameTimer();
}

void CEmotionButton::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_MOUSEMOVE: OnMouseMove(event.ptMouse); return;
    case UIEVENT_MOUSELEAVE: OnMouseLeave(); return;
    case UIEVENT_TIMER:
      if (event.wParam == kTimerFrame) OnFrameTimer();
      return;
    case UIEVENT_BUTTONUP:
      // SendMessageW returns only after the window has handled the message, so the pointer into
      // m_paths holds during the call. A later LoadSet clears that map, so a receiver that keeps
      // the path needs its own copy.
      if (m_hover >= 0)
        ::SendMessageW(m_owner, WM_INSERT_IMAGE, 1, reinterpret_cast<LPARAM>(m_paths[m_hover].c_str()));
      return;
    default: CControlUI::DoEvent(event);
  }
}
