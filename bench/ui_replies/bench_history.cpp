// The message manager's page and export, each against a baseline in the same
// run:
//   Export*      10,000 chat records as the export's document written to a
//                file (temporary file, then moved into place), against
//                TinyXML building and printing the same document alone.
//   RenderPage*  60 records with 20 pictures drawn by the history renderer
//                (date lines, coloured headers, formats, indents), against a
//                bare rich edit taking the same texts and pictures.
// Goals: export under 500 ms and within 1.2x; a page under 16 ms and within 1.5x.
#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <trostel/UIlib.h>

#include "app/StringConvert.h"
#include "ui/chat/RichEditOleEx.h"
#include "ui/replies/HistoryExport.h"
#include "ui/replies/HistoryRender.h"
#include "win/file.h"
#include <windows.h>

namespace {

// Times two jobs of the message manager, writing chat records to an XML file and drawing them into
// a rich edit, next to a plain library version of each job. MakeRecords gives both sides of a pair
// the same input and runs before the timed loop, so building records is not measured. Folder and
// Picture do their work on the first call and then return the kept path. The process id in the
// folder name keeps two runs at the same time from writing over each other's files.
std::string Folder() {
  static const std::string folder = [] {
    auto dir = std::filesystem::temp_directory_path() / ("vantrel-bench-history-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(dir);
    return dir.string();
  }();
  return folder;
}

// The first `pictures` records get an image after their text, the rest have text alone. The
// baselines rely on this layout: elements[0] is the text, and a size above 1 means there is a
// picture.
std::vector<CChatMsgRecord> MakeRecords(int count, int pictures, const std::string& picture) {
  std::vector<CChatMsgRecord> records;
  records.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    records.emplace_back();
    CChatMsgRecord& record = records.back();
    // The elements added below are raw allocations that nothing in this function or its callers
    // deletes; the flag leaves them to the record.
    record.ownsElements = true;
    // Records 0, 3, 6 and so on carry the flag. The TinyXML baseline turns it into the waiter's
    // pin, so a third of the messages are the waiter's and the rest the buyer's.
    record.msgHaveFlag = i % 3 == 0 ? 1 : 0;
    char stamp[32];
    // Minute and second are both i % 60, the hour moves on every 60 records and the day every
    // 2,000. Record 2000 gets day 2 at 09:20:20. The hour wraps after 1,440 records, before the
    // day changes, so stamps are not in rising order over the whole set.
    snprintf(stamp, sizeof stamp, "2026-12-%02d %02d:%02d:%02d", 1 + i / 2000, (i / 60) % 24, i % 60, i % 60);
    record.stamp = stamp;
    auto* text = new TextEle;
    // The angle brackets and the ampersand make an XML writer escape something in every record.
    text->content = "亲，您好！订单 " + std::to_string(90000 + i) + " 已经发货 <快递> & 请注意查收。";
    record.elements.push_back(text);
    if (i < pictures) {
      auto* image = new ImageEle;
      image->content = picture;
      record.elements.push_back(image);
    }
  }
  return records;
}

void BM_ExportChat(benchmark::State& state) {
  const std::vector<CChatMsgRecord> records = MakeRecords(10000, 0, "");
  const std::wstring path = Utf8ToWide(Folder() + "/export.xml");
  for (auto _ : state) {
    // The document is built inside the loop, so the time covers both making the text and writing
    // the file.
    const std::string document = ChatDocument(records, L"buyer_ab", L"waiter001");
    benchmark::DoNotOptimize(WriteExportFile(path, document));
  }
}
BENCHMARK(BM_ExportChat)->Unit(benchmark::kMillisecond);

void BM_ExportChatBaselineTinyXml(benchmark::State& state) {
  const std::vector<CChatMsgRecord> records = MakeRecords(10000, 0, "");
  const std::string path = Folder() + "/baseline.xml";
  for (auto _ : state) {
    TiXmlDocument document;
    TiXmlElement root("ChatMessage");
    for (const CChatMsgRecord& record : records) {
      TiXmlElement item("Item");
      item.SetAttribute("pin", record.msgHaveFlag ? "waiter001" : "buyer_ab");
      item.SetAttribute("time", record.stamp.c_str());
      TiXmlElement content("Content");
      // InsertEndChild stores a clone of its argument, so a node must be filled before it is
      // inserted. Each text is cloned four times on its way: into the content, the item, the root
      // and the document.
      content.InsertEndChild(TiXmlText(record.elements[0]->content.c_str()));
      item.InsertEndChild(content);
      root.InsertEndChild(item);
    }
    document.InsertEndChild(root);
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    // TinyXML's printer breaks lines with a bare \n by default. Both settings must come before
    // Accept, which produces the text as it walks the tree.
    printer.SetLineBreak("\r\n");
    document.Accept(&printer);
    FILE* file = fopen(path.c_str(), "wb");
    fwrite(printer.CStr(), 1, printer.Size(), file);
    fclose(file);
  }
}
BENCHMARK(BM_ExportChatBaselineTinyXml)->Unit(benchmark::kMillisecond);

// No window is created. The edit is the manager's root and gets a fixed 600 by 400 rectangle, so
// both render benchmarks lay out text at the same width.
struct View {
  Trostel::CPaintManagerUI pm;
  Trostel::CRichEditUI* edit = new Trostel::CRichEditUI;
  View() {
    pm.AttachDialog(edit);
    edit->SetPos({0, 0, 600, 400});
  }
};

std::string Picture() {
  static const std::string path = [] {
    const std::string file = Folder() + "/picture.bmp";
    // A 64 x 48 24-bit picture.
    const int width = 64, height = 48, stride = width * 3;
    // A row of 64 pixels takes 192 bytes, already a multiple of four, so rows need no padding. The
    // size is 54 + 192 * 48 = 9,270 bytes.
    std::vector<unsigned char> bytes(54 + static_cast<size_t>(stride) * height, 0x80);
    // Stores the low byte first whatever the machine's byte order: 9,270 is 0x2436 and becomes 36
    // 24 00 00.
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, static_cast<uint32_t>(bytes.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    bytes[26] = 1;
    bytes[28] = 24;
    FILE* out = fopen(file.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
    return file;
  }();
  return path;
}

void BM_RenderPage(benchmark::State& state) {
  const std::vector<CChatMsgRecord> records = MakeRecords(60, 20, Picture());
  HistoryPageContext context;
  context.conversation = L"buyer_ab";
  context.ownPin = L"waiter001";
  context.ownFont = LoadHistoryFont();
  // Returning the pin itself keeps any name lookup out of the measured time.
  context.nickname = [](const std::wstring& pin) { return pin; };
  View view;
  for (auto _ : state) {
    // Without emptying the edit, pages would pile up and later iterations would draw into an ever
    // longer text. The baseline clears in the same way, so the cost is on both sides.
    view.edit->SetText(L"");
    RenderRecords(view.edit, records, context);
  }
}
BENCHMARK(BM_RenderPage)->Unit(benchmark::kMillisecond);

void BM_RenderPageBaselineRichEdit(benchmark::State& state) {
  const std::vector<CChatMsgRecord> records = MakeRecords(60, 20, Picture());
  const std::wstring picture = Utf8ToWide(Picture());
  View view;
  for (auto _ : state) {
    view.edit->SetText(L"");
    for (const CChatMsgRecord& record : records) {
      // ReplaceSel overwrites what is selected, so the selection is dropped before text is added.
      view.edit->SetSelNone();
      view.edit->ReplaceSel((L"buyer_ab\t" + Utf8ToWide(record.stamp) + L" \n").c_str(), false);
      view.edit->ReplaceSel(Utf8ToWide(record.elements[0]->content).c_str(), false);
      if (record.elements.size() > 1) InsertImageObject(view.edit, picture.c_str(), nullptr, 0xFFFFFF);
      view.edit->SetSelNone();
      view.edit->ReplaceSel(L"\n\n", false);
    }
    view.edit->EndDown();
  }
}
BENCHMARK(BM_RenderPageBaselineRichEdit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
