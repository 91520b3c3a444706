// The picker's grid: one set of emoticons drawn into a memory bitmap, the
// picture under the cursor framed and played in an enlarged preview box on
// the side away from the cursor. A click sends the picture's full path to
// the picker window as WM_INSERT_IMAGE (wParam 1).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <trostel/UIlib.h>

#include "ui/chat/EmotionPicture.h"

// The size, cells and preview boxes of one set.
struct EmotionSetGeometry {
  int cell;
  int columns;
  int rows;
  int count;          // pictures the picker offers
  int drawn;          // side of a drawn picture
  int boxCells;       // side of a preview box, in cells
  int rightBoxStart;  // cells before the right box
  const wchar_t* folder;  // below the Emoticons folder, empty for the classic set
  const wchar_t* format;  // file name of picture n (from 1)
  const wchar_t* background;
};
const EmotionSetGeometry& EmotionSet(int set);

// The preview state after the hover moved to column `column` (hover true)
// from column `previous`: 0 none, 1 left box, 2 right box.
int NextPreviewState(int state, bool hover, int column, int previous, int columns);

class CEmotionButton : public Trostel::CControlUI, public Trostel::INotifyUI {
 public:
  static constexpr int kWidth = 360;
  static constexpr int kHeight = 180;
  static constexpr int kOriginX = 1;
  static constexpr int kOriginY = 0;
  static constexpr int kHitRight = 373;
  static constexpr int kHitBottom = 180;
  static constexpr UINT kTimerFrame = 101;

  explicit CEmotionButton(HWND owner);
  ~CEmotionButton() override;

  LPCTSTR GetClass() const override { return L"EmotionButtonUI"; }
  // The set's background needs the window's images: drawn here first.
  void DoInit() override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;
  void DoEvent(Trostel::TEventUI& event) override;
  void Notify(Trostel::TNotifyUI&) override {}

  void LoadSet(int set);
  // The picture index at a point of the picker's client area, -1 for none.
  int HitTest(POINT pt) const;

  int Set() const { return m_set; }
  int Hover() const { return m_hover; }
  int PreviewState() const { return m_previewState; }
  int Frame() const { return m_frame; }
  int PictureCount() const { return m_count; }
  const RECT& LeftBox() const { return m_leftBox; }
  const RECT& RightBox() const { return m_rightBox; }
  const std::wstring& PathOf(int index) const { return m_paths.at(index); }
  HDC ShownPicture() const { return m_shown ? m_shown->dc() : nullptr; }

 private:
  void OnMouseMove(POINT pt);
  void OnMouseLeave();
  void OnFrameTimer();
  void DrawClean();
  void Redraw();
  void StartFrameTimer();

  HWND m_owner;
  int m_cell = 30;
  int m_columns = 12;
  int m_rows = 6;
  int m_perPage = 72;
  int m_hover = -1;
  int m_previous = -1;
  int m_page = 0;
  int m_frameCount = 0;
  int m_frame = 0;
  std::unique_ptr<CMemoryCanvas> m_shown;
  std::unique_ptr<CMemoryCanvas> m_clean;
  int m_set = -1;
  RECT m_leftBox{0, 0, 0, 0};
  RECT m_rightBox{0, 0, 0, 0};
  int m_count = 0;
  int m_previewState = 0;
  std::vector<std::unique_ptr<CEmotionPicture>> m_pictures;
  std::map<int, std::wstring> m_paths;
};
