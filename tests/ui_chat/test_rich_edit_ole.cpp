// The chat rich edits' callback: its answers per operation, and pastes that
// go through the capture library's clipboard reader to the owner window
// (text as plain text over the selection, a picture as a PNG file in the
// user's temporary folder inserted as an object) while the edit inserts
// nothing itself.
#include <gtest/gtest.h>

#include "../localdb/LocalDbTestSupport.h"
#include "ChatEditFixtures.h"
#include "UiHarness.h"
#include "app/LocalFileManage.h"

using namespace Trostel;
using chatedit::Rich;

namespace {

class RichEditOle : public ::testing::Test {
 protected:
  void SetUp() override {
    window = ui.Get<trostel_test::SkinWindow*>([] { return trostel_test::SkinWindow::Open(chatedit::kSkin); });
    callback = ui.Get<IRichEditOleEx*>([&] {
      owned = chatedit::ServePastes(window);
      return owned.get();
    });
  }
  void TearDown() override {
    ui.Run([&] {
      Rich(window, L"view")->SetCallback(nullptr);
      Rich(window, L"input")->SetCallback(nullptr);
    });
    ui.DestroyAllWindows();
  }
  CRichEditUI* Input() { return Rich(window, L"input"); }

  trostel_test::UiHarness ui;
  trostel_test::SkinWindow* window = nullptr;
  std::unique_ptr<IRichEditOleEx> owned;
  IRichEditOleEx* callback = nullptr;
};

}  // namespace

TEST_F(RichEditOle, AnswersEveryObjectAndOnlyTakesPastesAndDropsOver) {
  TRichEditObject object;
  object.bAnimating = true;
  EXPECT_EQ(callback->QueryInsertObject(object), S_OK);
  EXPECT_EQ(callback->DeleteObject(object), S_OK);
  EXPECT_FALSE(object.bAnimating);
  ASSERT_NE(ClipboardReader(), nullptr) << "the capture library is not beside the test";
  struct Case {
    UINT operation;
    bool really;
    HRESULT result;
  } cases[] = {
      {RECO_PASTE, false, S_OK}, {RECO_DROP, false, S_OK},    {RECO_COPY, false, S_OK},
      {RECO_COPY, true, E_NOTIMPL}, {RECO_CUT, true, E_NOTIMPL}, {RECO_DRAG, true, E_NOTIMPL},
  };
  for (const Case& c : cases) EXPECT_EQ(callback->QueryAcceptData(c.operation, c.really), c.result) << c.operation;
}

TEST_F(RichEditOle, PastedTextArrivesOnceAsPlainTextOverTheSelection) {
  ui.Run([&] {
    CRichEditUI::SetClipboardText(L"你好，世界");
    Input()->SetText(L"abc");
    Input()->SetSel(1, 2);
    EXPECT_FALSE(Input()->Paste());  // the edit itself inserted nothing
    EXPECT_EQ(Input()->GetTextRange(0, -1).str(), L"a你好，世界c");
    // A drop reads the clipboard too, not what was dropped.
    Input()->SetSel(-1, -1);
    EXPECT_EQ(callback->QueryAcceptData(RECO_DROP, true), E_FAIL);
    EXPECT_EQ(Input()->GetTextRange(0, -1).str(), L"a你好，世界c你好，世界");
    EXPECT_TRUE(Input()->CanUndo());
    // The view is read-only: nothing is pasted there at all.
    EXPECT_FALSE(Rich(window, L"view")->Paste());
  });
}

TEST_F(RichEditOle, APastedPictureBecomesAPngInTheTemporaryFolderShownAsAnObject) {
  ui.Run([&] {
    platform::ImageFrame frame;
    frame.width = 9;
    frame.height = 7;
    frame.pixels.assign(63, 0xFF2080C0);
    HBITMAP bitmap = platform::CreateBitmapFromFrame(frame);
    ASSERT_TRUE(OpenClipboard(window->GetHWND()));
    EmptyClipboard();
    SetClipboardData(CF_BITMAP, bitmap);
    CloseClipboard();
    EXPECT_FALSE(Input()->Paste());
    ASSERT_EQ(Input()->GetObjectCount(), 1);
    TRichEditObject* object = Input()->GetObjectAt(0);
    const std::wstring folder = GetTempFolder();
    EXPECT_EQ(object->sPath.str().compare(0, folder.size(), folder), 0) << object->sPath.str();
    EXPECT_EQ(object->szSize.cx, 9);
    EXPECT_EQ(object->szSize.cy, 7);
    std::vector<platform::ImageFrame> frames;
    ASSERT_TRUE(platform::LoadImageFrames(object->sPath.str(), &frames));
    EXPECT_EQ(frames[0].pixels[10], 0xFF2080C0u);
  });
}
