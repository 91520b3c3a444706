// Lines per second through the envelope path (parse, envelope, payload
// record, and the envelope written back as a line) against plain jsoncpp on
// the same lines in the same run: parsing only, and parsing plus jsoncpp's
// own compact writer. Prints the ratios of the times at the end, from the
// fastest repetition of each; on a busy machine run it as
//   bench_model_envelopes --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <json/writer.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/ChatMessages.h"
#include "model/InteractiveData.h"
#include "model/JsonAdapter.h"
#include "model/LoginMessages.h"

namespace {

std::string Line(const std::string& type, const Json::Value& data) {
  CInteractiveData envelope;
  envelope.msg_id = "8f14e45fceea167a5a36dedd4bea2543";
  envelope.type = type;
  envelope.from = "customer_4711";
  envelope.to = "waiter_01";
  envelope.sid = "c5e1f6a8b3d24e0f9a7b6c5d4e3f2a1b";
  envelope.datetime = "2026-12-17 10:00:00";
  envelope.data = data;
  Json::Value object;
  envelope.ToJson(object);
  return JsonRule::Write(object);
}

// Ten lines: six customer messages, three presence changes, one login answer.
const std::vector<std::string>& Mix() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> mix;
    std::string text;
    while (text.size() < 200) text += "您好，请问这款手机有货吗？";  // 200 bytes and more of UTF-8
    for (int i = 0; i < 6; ++i) {
      CMessageJson body;
      body.D = text;
      body.R = "51";
      body.F = "1";
      Json::Value bodyObject;
      body.ToJson(bodyObject);
      Json::Value data(Json::objectValue);
      data["msgtext"] = JsonRule::Write(bodyObject);
      data["pid"] = 100000 + i;
      data["chatinfo"] = JsonRule::Write(Json::Value(Json::objectValue));
      mix.push_back(Line("send_web_msg", data));
    }
    for (int i = 0; i < 3; ++i) {
      Json::Value data(Json::objectValue);
      data["customer_" + std::to_string(i)] = i % 2 == 0;
      mix.push_back(Line("presence_web_customer", data));
    }
    Json::Value answer(Json::objectValue);
    answer["code"] = 1;
    answer["info"] = "登录成功";
    Json::Value identity(Json::objectValue);
    identity["leader"] = 0;
    identity["sid"] = "c5e1f6a8b3d24e0f9a7b6c5d4e3f2a1b";
    identity["serviceType"] = 1;
    identity["pin"] = "waiter_01";
    identity["digest"] = "0F2E4D6C8B0A19283746556473829100";
    identity["imgurl"] = "http://img.kwellan.com/avatar/waiter_01.png";
    answer["data"] = identity;
    mix.push_back(Line("login", answer));
    return mix;
  }();
  return lines;
}

void BM_JsoncppParse(benchmark::State& state) {
  const std::vector<std::string>& lines = Mix();
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  for (auto _ : state) {
    for (const std::string& line : lines) {
      Json::Value value;
      reader->parse(line.data(), line.data() + line.size(), &value, nullptr);
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * lines.size());
}

void BM_JsoncppParseWrite(benchmark::State& state) {
  const std::vector<std::string>& lines = Mix();
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  for (auto _ : state) {
    for (const std::string& line : lines) {
      Json::Value value;
      reader->parse(line.data(), line.data() + line.size(), &value, nullptr);
      std::string out = Json::writeString(writer, value);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * lines.size());
}

// Our reader alone, on the same lines.
void BM_ModelParse(benchmark::State& state) {
  const std::vector<std::string>& lines = Mix();
  for (auto _ : state) {
    for (const std::string& line : lines) {
      Json::Value value;
      JsonRule::Parse(line, value);
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * lines.size());
}

// What the receive dispatch does with a line: the envelope, which takes the
// parsed line over, and its payload.
void ReadEnvelope(const std::string& line, CInteractiveData& envelope) {
  Json::Value value;
  JsonRule::Parse(line, value);
  envelope.FromJson(std::move(value));
  if (envelope.type == "send_web_msg") {
    CChat_Msg msg;
    FillWebChatMsg(msg, envelope);
    benchmark::DoNotOptimize(msg.json.D.data());
  } else if (envelope.type == "presence_web_customer") {
    CUser_Presence presence;
    presence.FromJson(envelope.data);
    benchmark::DoNotOptimize(presence.online);
  } else {
    CLoginBackInfo answer;
    answer.FromJson(envelope.data);
    benchmark::DoNotOptimize(answer.code);
  }
}

void BM_EnvelopeRead(benchmark::State& state) {
  const std::vector<std::string>& lines = Mix();
  for (auto _ : state) {
    for (const std::string& line : lines) {
      CInteractiveData envelope;
      ReadEnvelope(line, envelope);
    }
  }
  state.SetItemsProcessed(state.iterations() * lines.size());
}

// Read as above, then the envelope written back as its line, the way the
// send path writes one.
void BM_EnvelopePath(benchmark::State& state) {
  const std::vector<std::string>& lines = Mix();
  std::string out;
  for (auto _ : state) {
    for (const std::string& line : lines) {
      CInteractiveData envelope;
      ReadEnvelope(line, envelope);
      out.clear();
      envelope.WriteLine(out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * lines.size());
}

BENCHMARK(BM_JsoncppParse);
BENCHMARK(BM_JsoncppParseWrite);
BENCHMARK(BM_ModelParse);
BENCHMARK(BM_EnvelopeRead);
BENCHMARK(BM_EnvelopePath);

// Keeps the CPU times (steadier than wall time on a busy machine), the
// least of the repetitions, to print their ratios after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate) continue;
      auto known = times_.find(run.run_name.function_name);
      double time = run.GetAdjustedCPUTime();
      if (known == times_.end() || time < known->second) times_[run.run_name.function_name] = time;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    Ratio("envelope path (read and write)", "BM_EnvelopePath", "jsoncpp parse", "BM_JsoncppParse");
    Ratio("envelope path (read and write)", "BM_EnvelopePath", "jsoncpp parse and write", "BM_JsoncppParseWrite");
    Ratio("envelope read", "BM_EnvelopeRead", "jsoncpp parse", "BM_JsoncppParse");
    Ratio("model parse", "BM_ModelParse", "jsoncpp parse", "BM_JsoncppParse");
  }

 private:
  void Ratio(const char* oursText, const char* ours, const char* baseText, const char* base) const {
    auto o = times_.find(ours);
    auto b = times_.find(base);
    if (o == times_.end() || b == times_.end() || b->second <= 0) return;
    std::printf("%s / %s: %.2f of the time\n", oursText, baseText, o->second / b->second);
  }

  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
