// 1,000 personal-queue pages of 20 cases each, as the CRM service sends
// them, read into the plug-in's records (parse and records, wide texts
// included) against jsoncpp only parsing the same bodies in the same run.
// Prints the ratio of the times at the end, from the fastest repetition of
// each; on a busy machine run it as
//   bench_crm_records --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <json/reader.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/JsonAdapter.h"
#include "plugins/crm/CrmRecords.h"

namespace {

constexpr int kPages = 1000;
constexpr int kCasesPerPage = 20;

// Pages with the member types the service mixes: identifiers as numbers and
// texts, counts as texts, Chinese names and summaries.
const std::vector<std::string>& Pages() {
  static const std::vector<std::string> pages = [] {
    std::vector<std::string> out;
    for (int page = 1; page <= kPages; ++page) {
      Json::Value body(Json::objectValue);
      body["success"] = 1;
      body["errorMsg"] = "";
      body["totalPage"] = std::to_string(kPages);
      body["totalItem"] = kPages * kCasesPerPage;
      Json::Value counts(Json::objectValue);
      counts["finishCaseCount"] = 12;
      counts["dealingCaseCount"] = "7";
      counts["closeFailCount"] = 1;
      counts["unDealCaseCount"] = 3;
      body["count"] = counts;
      Json::Value records(Json::arrayValue);
      for (int i = 0; i < kCasesPerPage; ++i) {
        Json::Value record(Json::objectValue);
        Json::Value remind(Json::arrayValue);
        remind.append("催办");
        if (i % 3 == 0) remind.append("回访");
        record["remind"] = remind;
        const long long id = 880000000LL + page * 100 + i;
        if (i % 2 == 0) {
          record["caseId"] = static_cast<Json::Int64>(id);
        } else {
          record["caseId"] = std::to_string(id);
        }
        record["createTime"] = "2026-12-17 09:" + std::to_string(10 + i) + ":00";
        record["customerID"] = "jd_buyer_" + std::to_string(page * 31 + i);
        record["caseSource"] = i % 2 ? "在线咨询" : "电话";
        record["userName"] = "张三丰";
        record["orderCode"] = static_cast<Json::Int64>(70000000000LL + page * 1000 + i);
        record["caseSummary"] = "物流配送-未按时送达，客户要求尽快处理";
        records.append(record);
      }
      body["record"] = records;
      out.push_back(JsonRule::Write(body));
    }
    return out;
  }();
  return pages;
}

void BM_JsoncppParse(benchmark::State& state) {
  const std::vector<std::string>& pages = Pages();
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  for (auto _ : state) {
    for (const std::string& page : pages) {
      Json::Value value;
      reader->parse(page.data(), page.data() + page.size(), &value, nullptr);
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * pages.size());
}

// What the panel does with a queue answer: parse, then the page's record.
void BM_CrmQueuePages(benchmark::State& state) {
  const std::vector<std::string>& pages = Pages();
  for (auto _ : state) {
    for (const std::string& page : pages) {
      Json::Value value;
      JsonRule::Parse(page, value);
      CrmPrivateQueueResult result;
      ParsePrivateQueueResult(value, result);
      if (result.records.size() != kCasesPerPage) state.SkipWithError("a page lost cases");
      benchmark::DoNotOptimize(result.records.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * pages.size());
}

BENCHMARK(BM_JsoncppParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrmQueuePages)->Unit(benchmark::kMillisecond);

// The least CPU time of each benchmark over its repetitions.
class LeastTimes : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate) continue;
      const double time = run.GetAdjustedCPUTime();
      auto known = least.find(run.run_name.function_name);
      if (known == least.end() || time < known->second) least[run.run_name.function_name] = time;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> least;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  LeastTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto ours = reporter.least.find("BM_CrmQueuePages");
  const auto base = reporter.least.find("BM_JsoncppParse");
  if (ours != reporter.least.end() && base != reporter.least.end() && base->second > 0) {
    std::printf("\n%d queue pages of %d cases into records / jsoncpp parse: %.2fx (goal: at most 1.5x)\n", kPages,
                kCasesPerPage, ours->second / base->second);
  }
  benchmark::Shutdown();
  return 0;
}
