#include "ExportReports.h"

#include <algorithm>
#include <iterator>

namespace mpeg2settings {

namespace {

constexpr struct {
  mpeg2export::Outcome outcome;
  const char* name;
} kOutcomeNames[] = {{mpeg2export::Outcome::kFail, "fail"},
                     {mpeg2export::Outcome::kNotChecked, "not checked"},
                     {mpeg2export::Outcome::kPass, "pass"},
                     {mpeg2export::Outcome::kNotUsed, "not used"}};

const char* OutcomeName(mpeg2export::Outcome outcome) {
  const auto* row = std::find_if(std::begin(kOutcomeNames), std::end(kOutcomeNames),
                                 [&](const auto& r) { return r.outcome == outcome; });
  return row != std::end(kOutcomeNames) ? row->name : "unknown";
}

OrderedJson ChecksJson(const std::vector<mpeg2export::CheckLine>& lines) {
  auto list = OrderedJson::array();
  for (const auto& l : lines) {
    list.push_back(OrderedJson{{"name", l.name},
                               {"outcome", OutcomeName(l.outcome)},
                               {"verdict", l.verdict},
                               {"detail", l.detail}});
  }
  return list;
}

}  // namespace

OrderedJson VerifyJson(const mpeg2export::VerifyReport& r) {
  size_t notChecked = 0;
  for (const auto* lines : {&r.carries, &r.conforms, &r.delivers}) {
    for (const auto& l : *lines) notChecked += l.outcome == mpeg2export::Outcome::kNotChecked;
  }
  OrderedJson j{{"verdict", r.Carries() && r.Conforms() ? "pass" : "fail"},
                {"carries", r.Carries()},
                {"conforms", r.Conforms()},
                {"declared", r.declared},
                {"notChecked", notChecked},
                {"fields", ChecksJson(r.carries)},
                {"limits", ChecksJson(r.conforms)}};
  if (!r.delivers.empty()) j["delivery"] = ChecksJson(r.delivers);
  return j;
}

OrderedJson VerifiedStreamJson(const std::string& stream, const mpeg2export::VerifyReport& report) {
  return OrderedJson{{"stream", stream}, {"verify", VerifyJson(report)}};
}

OrderedJson ExportJson(const mpeg2export::ExportRequest& request,
                       const mpeg2export::ExportResult& written,
                       const std::vector<mpeg2export::FieldCarriage>& carriage,
                       const mpeg2export::VerifyReport* verified) {
  auto notCarried = OrderedJson::array();
  for (const auto& row : carriage) {
    if (row.carriage == mpeg2export::Carriage::kCannotCarry) {
      notCarried.push_back(OrderedJson{{"field", row.field}, {"reason", row.reason}});
    }
  }
  OrderedJson j;
  j["output"] = request.outputPath;
  j["input"] = request.inputPath.empty() ? OrderedJson() : OrderedJson(request.inputPath);
  j["frames"] = written.frames;
  j["bytes"] = written.bytes;
  j["duration"] = written.seconds;
  j["wallSeconds"] = written.wallSeconds;
  j["threads"] = written.threads;
  j["segments"] = written.segments;
  j["encodedAgain"] = written.encodedAgain;
  j["notCarried"] = notCarried;
  if (verified != nullptr) j["verify"] = VerifyJson(*verified);
  return j;
}

}  // namespace mpeg2settings
