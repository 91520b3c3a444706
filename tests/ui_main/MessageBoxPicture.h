// The message box drawn with the skin of the tree, for its golden picture:
// a question with three buttons and a check box, and the box's first paint
// saved as a PNG.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include <trostel/UIlib.h>
#include <win/file.h>

#include "UiHarness.h"
#include "ui/main/MessageBox.h"

namespace messageboxpicture {

inline const std::filesystem::path& SourceRoot() {
  static const std::filesystem::path root =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  return root;
}

inline std::string GoldenPath() { return (SourceRoot() / "tests/ui_main/goldens/message_box.png").string(); }

// Shows the box, saves what it painted to `png`, lets `inspect` look at the
// shown box, then answers it. True when the picture was saved and the box
// closed with "cancel".
inline bool Render(trostel_test::UiHarness& ui, const std::string& png,
                   const std::function<void(Trostel::CPaintManagerUI*)>& inspect = nullptr) {
  Trostel::CPaintManagerUI::SetInstancePath(platform::WindowsPath(SourceRoot().string() + "/").c_str());
  std::atomic<int> result{-12345};
  ui.Post([&result] {
    result = ShowMessageBox(nullptr, L"确定要删除这条快捷回复吗？", 0x23 /* yes, no, cancel; a question */, -1, L"不再提示");
  });
  Trostel::CPaintManagerUI* pm = ui.WaitForWindow(L"CKwMessageBox");
  if (!pm) return false;
  ui.RunUntilIdle();
  bool saved = ui.Get<bool>([&] { return platform::SaveWindowSnapshot(pm->GetPaintWindow(), png); });
  if (inspect) inspect(pm);
  ui.Click(pm, L"btnThree");
  ui.WaitFor([&] { return result.load() != -12345; });
  return saved && result.load() == 2 /* cancel */;
}

}  // namespace messageboxpicture
