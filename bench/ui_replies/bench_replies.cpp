// Quick replies with 5,000 phrases in 50 groups, each against a baseline in
// the same run:
//   Match*        the pop-up's search for one key press, against a plain
//                 search over the same texts lower-cased in advance.
//   Export*/Import* each file kind, against CCsvFile or TinyXML writing and
//                 reading the same rows alone (texts converted in advance).
// Goals: a search under 2 ms and within 3x; each file under 200 ms and within 2x.
#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/CsvFile.h"
#include "app/StringConvert.h"
#include "ui/replies/ReplyCommit.h"
#include "ui/replies/ReplyFiles.h"
#include "win/file.h"
#include <windows.h>

namespace {

// Times the quick-reply search and the CSV and XML export and import on one set of 5,000 phrases,
// each beside a simpler version of the same work. Model() builds the phrases on first use and
// hands out a const reference, so the benchmarks share them without copying. Import benchmarks
// first write their own input file outside the timed loop, so they also work when run alone
// through a filter. File names come from Path, in a folder named after the process.
constexpr int kGroups = 50;
constexpr int kPerGroup = 100;

std::vector<CFastReplyGroup> MakeModel() {
  std::vector<CFastReplyGroup> groups;
  for (int g = 0; g < kGroups; ++g) {
    CFastReplyGroup group;
    group.name = "分组" + std::to_string(g);
    for (int p = 0; p < kPerGroup; ++p) {
      CFastReplyMessage phrase;
      // Numbers run through all groups without a gap: phrase 7 of group 3 is Order 307, the last
      // one is Order 4999. The search benchmarks depend on this.
      phrase.message = "亲，您好！Order " + std::to_string(g * kPerGroup + p) +
                       " 已经为您安排发货，请耐心等待 Delivery，有问题随时联系我们。";
      group.msgList.push_back(phrase);
    }
    groups.push_back(group);
  }
  return groups;
}

const std::vector<CFastReplyGroup>& Model() {
  static const std::vector<CFastReplyGroup> model = MakeModel();
  return model;
}

// The folder is made once, but the wide path is built on every call. Calls inside a timed loop
// therefore count towards its time.
std::wstring Path(const char* name) {
  static const std::string folder = [] {
    auto dir = std::filesystem::temp_directory_path() / ("vantrel-bench-replies-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(dir);
    return dir.string();
  }();
  return Utf8ToWide(folder + "/" + name);
}

void BM_Match(benchmark::State& state) {
  for (auto _ : state) {
    // Capitals against "Order" in the phrases, so a hit needs a search that ignores case.
    std::wstring typed = L"ORDER 49";
    benchmark::DoNotOptimize(MatchQuickReply(Model(), typed));
  }
}

void BM_MatchBaseline(benchmark::State& state) {
  std::vector<std::string> lowered;
  for (const auto& g : Model())
    for (const auto& p : g.msgList) {
      std::string text = p.message;
      // The cast matters for the Chinese text: its UTF-8 bytes can be negative as char, and
      // tolower is undefined for such values.
      for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
      lowered.push_back(text);
    }
  for (auto _ : state) {
    std::vector<std::wstring> found;
    // Finds 111 phrases: Order 49, 490 to 499 and 4900 to 4999.
    const std::string needle = "order 49";
    for (const std::string& text : lowered)
      if (text.find(needle) != std::string::npos) found.push_back(Utf8ToWide(text));
    benchmark::DoNotOptimize(found);
  }
}

void BM_ExportCsv(benchmark::State& state) {
  for (auto _ : state) ExportRepliesCsv(Path("e.csv"), Model());
}

void BM_ExportCsvBaseline(benchmark::State& state) {
  // Texts are converted from UTF-8 to the ANSI code page here, ahead of the loop, so the baseline
  // measures CSV writing alone. A row holds an empty cell, the phrase and the group name.
  std::vector<std::vector<std::string>> rows;
  for (const auto& g : Model())
    for (const auto& p : g.msgList)
      rows.push_back({"", WideToAnsiString(Utf8ToWide(p.message)), WideToAnsiString(Utf8ToWide(g.name))});
  for (auto _ : state) {
    CCsvFile csv;
    csv.SetTextMode(true);
    // The second argument is false where rows are written and true in the import baseline, where
    // they are read.
    csv.Open(Path("b.csv"), false);
    csv.WriteRow({"a", "b", "c"});
    for (const auto& row : rows) {
      // Row() gives access to the pending row; it is filled first and FlushRow then writes it.
      csv.Row() = row;
      csv.FlushRow();
    }
  }
}

void BM_ImportCsv(benchmark::State& state) {
  ExportRepliesCsv(Path("i.csv"), Model());
  for (auto _ : state) {
    // Fresh for each iteration, so imported groups cannot add up.
    std::vector<CFastReplyGroup> groups;
    std::wstring error;
    ImportRepliesCsv(Path("i.csv"), groups, error);
    benchmark::DoNotOptimize(groups);
  }
}

void BM_ImportCsvBaseline(benchmark::State& state) {
  // Same file name and content as in BM_ImportCsv, so both read the same input.
  ExportRepliesCsv(Path("i.csv"), Model());
  for (auto _ : state) {
    CCsvFile csv;
    csv.SetTextMode(true);
    csv.Open(Path("i.csv"), true);
    // Adding up the cells gives the rows read a visible use, without building any groups from
    // them.
    size_t cells = 0;
    while (csv.ReadRow()) cells += csv.Row().size();
    benchmark::DoNotOptimize(cells);
  }
}

void BM_ExportXml(benchmark::State& state) {
  for (auto _ : state) ExportRepliesXml(Path("e.xml"), Model());
}

void BM_ExportXmlBaseline(benchmark::State& state) {
  for (auto _ : state) {
    TiXmlDocument document;
    TiXmlElement root("groupList");
    for (const auto& g : Model()) {
      TiXmlElement element("FastReplyGroup");
      element.SetAttribute("name", g.name.c_str());
      for (const auto& p : g.msgList) {
        TiXmlElement message("message");
        message.InsertEndChild(TiXmlText(p.message.c_str()));
        element.InsertEndChild(message);
      }
      // The group goes in after its phrases because the root keeps a copy; phrases added to the
      // local element later would be lost.
      root.InsertEndChild(element);
    }
    document.InsertEndChild(root);
    TiXmlPrinter printer;
    document.Accept(&printer);
    // The view points into the temporary string from Path, which lives until the end of this
    // statement. That is enough for the call, but the view must not be stored.
    FILE* file = platform::FOpen(std::wstring_view(Path("b.xml")), "wb");
    fwrite(printer.CStr(), 1, printer.Size(), file);
    platform::FClose(file);
  }
}

void BM_ImportXml(benchmark::State& state) {
  ExportRepliesXml(Path("i.xml"), Model());
  for (auto _ : state) {
    std::vector<CFastReplyGroup> groups;
    std::wstring error;
    ImportRepliesXml(Path("i.xml"), groups, error);
    benchmark::DoNotOptimize(groups);
  }
}

void BM_ImportXmlBaseline(benchmark::State& state) {
  ExportRepliesXml(Path("i.xml"), Model());
  // TinyXML opens files by a narrow path, so the wide one is converted, once and outside the
  // timing.
  const std::string path = platform::NativePath(Path("i.xml"));
  for (auto _ : state) {
    TiXmlDocument document;
    // Naming the encoding spares TinyXML from detecting it. This parses the file into a tree and
    // stops there, with no groups built.
    document.LoadFile(path.c_str(), TIXML_ENCODING_UTF8);
    benchmark::DoNotOptimize(document.RootElement());
  }
}

}  // namespace

// Benchmarks run in the order they are registered, so each one is reported next to its baseline.
// Searches are shown in microseconds, file work in milliseconds.
BENCHMARK(BM_Match)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportCsvBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCsvBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportXmlBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportXmlBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
