// VerifyStream: an independent parser (Reader.cpp) reads the written stream; every
// row of the field map compares what it finds with the record, and the conformance
// checks hold it to the limits of the profile and level it declares.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <string_view>

#include "Conformance.h"
#include "FieldMap.h"
#include "Reader.h"
#include "Segments.h"
#include "mpeg2export/Export.h"

namespace mpeg2export {
namespace {

// ---- Checks that read the stream's GOPs and pictures --------------------------------
//
// Fields whose stream form depends on how many pictures and GOPs the stream holds,
// or that the field map can only describe for this encoder, are judged here from
// the stream itself. A stream too short to show a field says "not checked".

constexpr const char* kNotCarried = "NOT CARRIED";

using R = MPEG2VideoSettings;
using Pictures = std::vector<PictureFacts>;

struct Finding {
  Outcome outcome;
  std::string detail;
};

std::string Joined(const std::vector<int>& sizes) {
  std::string out;
  for (int s : sizes) {
    if (!out.empty()) out += ',';
    out += std::to_string(s);
  }
  return out;
}

std::string PictureCount(size_t n) {
  return std::to_string(n) + (n == 1 ? " picture" : " pictures");
}

// Every GOP holds N pictures in coded order; the last one may hold fewer.
Finding GOPLength(const R& r, const StreamFacts& f, const Pictures&) {
  const std::vector<int>& sizes = f.picturesPerGOP;
  const int n = r.nFrames;
  const std::string seen = "GOPs " + Joined(sizes);
  if (sizes.empty()) return {Outcome::kNotChecked, "no GOP header"};
  for (size_t g = 0; g < sizes.size(); ++g) {
    const bool last = g + 1 == sizes.size();
    if (last ? sizes[g] > n : sizes[g] != n) {
      return {Outcome::kFail, "record " + std::to_string(n) + ", stream " + seen};
    }
  }
  if (sizes.size() < 2) {
    return {Outcome::kNotChecked, "one GOP of " + PictureCount(static_cast<size_t>(sizes[0])) +
                                      "; N " + std::to_string(n) + " needs " +
                                      std::to_string(n + 1)};
  }
  return {Outcome::kPass, std::to_string(n) + ": " + seen};
}

// The longest distance from one I or P picture to the next, in display order, is M.
Finding BRun(const R& r, const StreamFacts&, const Pictures& pictures) {
  const int m = r.mFrames;
  int longest = 0;
  int last = -1;
  int index = 0;
  for (size_t i : DisplayOrder(pictures)) {
    if (pictures[i].type != 'B') {
      if (last >= 0) longest = std::max(longest, index - last);
      last = index;
    }
    ++index;
  }
  const std::string seen = "longest anchor distance " + std::to_string(longest);
  if (longest > m) return {Outcome::kFail, "record " + std::to_string(m) + ", stream " + seen};
  if (pictures.size() < static_cast<size_t>(m) + 1) {
    return {Outcome::kNotChecked, PictureCount(pictures.size()) + "; M " + std::to_string(m) +
                                      " needs " + std::to_string(m + 1)};
  }
  if (longest != m) return {Outcome::kFail, "record " + std::to_string(m) + ", stream " + seen};
  return {Outcome::kPass, std::to_string(m) + ": " + seen};
}

// Interval 0 closes no GOP after the first; interval k closes GOP 0, k, 2k...
// A parallel export codes the first GOP of each segment closed, and marks it.
Finding ClosedGOPs(const R& r, const StreamFacts& f, const Pictures&) {
  const std::vector<int64_t>& closed = f.Values("Group of Pictures Header", "closed_gop");
  const int64_t k = r.closedGOPInterval;
  std::string pattern;
  for (int64_t c : closed) pattern += c != 0 ? '1' : '0';
  const auto startsSegment = [&](size_t g) {
    return std::find(f.segmentStartGOPs.begin(), f.segmentStartGOPs.end(), static_cast<int>(g)) !=
           f.segmentStartGOPs.end();
  };
  std::string seen = "closed_gop " + pattern;
  if (!f.segmentStartGOPs.empty()) {
    std::string starts;
    for (int g : f.segmentStartGOPs) starts += (starts.empty() ? "" : ",") + std::to_string(g);
    seen += " (segments start at GOP " + starts + ")";
  }
  for (size_t g = 1; g < closed.size(); ++g) {
    if (closed[g] != 0 && startsSegment(g)) continue;
    const bool expected = k > 0 && static_cast<int64_t>(g) % k == 0;
    if ((closed[g] != 0) != expected) {
      return {Outcome::kFail, "record " + std::to_string(k) + ", stream " + seen};
    }
  }
  if (closed.size() < 2) return {Outcome::kNotChecked, "one GOP; a later GOP is needed"};
  if (k >= 2 && static_cast<int64_t>(closed.size()) <= k) {
    return {Outcome::kNotChecked, std::to_string(closed.size()) + " GOPs; every " +
                                      std::to_string(k) + "th needs " + std::to_string(k + 1)};
  }
  return {Outcome::kPass, std::to_string(k) + ": " + seen};
}

// A GOP time_code in frames at the nominal rate (30 for 29.97), drop-frame counting
// leaving out frames 0 and 1 of every minute but each tenth.
int64_t TimeCodeFrames(int64_t code, int64_t fps) {
  const int64_t minutes = ((code >> 19) & 0x1F) * 60 + ((code >> 13) & 0x3F);
  const int64_t frames = (minutes * 60 + ((code >> 6) & 0x3F)) * fps + (code & 0x3F);
  const bool drop = ((code >> 24) & 1) != 0;
  return drop ? frames - 2 * (minutes - minutes / 10) : frames;
}

std::string TimeCodeText(int64_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", static_cast<int>((code >> 19) & 0x1F),
                static_cast<int>((code >> 13) & 0x3F), static_cast<int>((code >> 6) & 0x3F),
                static_cast<int>(code & 0x3F));
  return text;
}

// Time codes count displayed frames: a GOP's says how many frames (pairs of fields,
// repeated fields included) are shown before its first picture. Empty when they do.
std::string TimeCodeDrift(const StreamFacts& f, const Pictures& pictures,
                          const std::vector<size_t>& order) {
  static constexpr int64_t kNominal[] = {0, 24, 24, 25, 30, 30, 50, 60, 60};
  const std::vector<int64_t>& codes = f.Values("Group of Pictures Header", "time_code");
  const std::vector<int64_t>& rates = f.Values("Sequence Header", "frame_rate_code");
  if (codes.size() < 2 || rates.empty() || rates.front() < 1 || rates.front() > 8) return "";
  const int64_t fps = kNominal[rates.front()];
  std::vector<int64_t> fieldsBefore(codes.size(), -1);
  int64_t fields = 0;
  for (size_t i : order) {
    const PictureFacts& p = pictures[i];
    if (p.gop >= 0 && static_cast<size_t>(p.gop) < codes.size() && fieldsBefore[p.gop] < 0) {
      fieldsBefore[p.gop] = fields;
    }
    fields += p.repeatFirstField ? 3 : 2;
  }
  for (size_t g = 1; g < codes.size(); ++g) {
    if (fieldsBefore[g] < 0) continue;
    const int64_t shown = (fieldsBefore[g] - fieldsBefore[0]) / 2;
    if (TimeCodeFrames(codes[g], fps) - TimeCodeFrames(codes[0], fps) != shown) {
      return "GOP " + std::to_string(g) + " time code " + TimeCodeText(codes[g]) + " after " +
             std::to_string(shown) + " frames shown";
    }
  }
  return "";
}

// Pulldown shows in repeat_first_field: every other picture in display order
// repeats a field, 3:2 from the first picture on and 2:3 from the second, and each
// picture starts on the field after the one the previous picture ended on.
Finding Pulldown(const R& r, const StreamFacts& f, const Pictures& pictures) {
  if (pictures.empty()) return {Outcome::kNotChecked, "no pictures"};
  const std::vector<size_t> order = DisplayOrder(pictures);
  size_t repeats = 0;
  for (const PictureFacts& p : pictures) repeats += p.repeatFirstField ? 1 : 0;
  const std::string seen =
      std::to_string(repeats) + " of " + PictureCount(pictures.size()) + " repeat a field";
  if (r.pulldown == mpeg2::kPulldownNone) {
    if (repeats > 0) return {Outcome::kFail, "record none, stream " + seen};
    return {Outcome::kPass, "none: " + seen};
  }
  if (pictures[order.front()].topFieldFirst != (r.topFieldFirst != 0)) {
    return {Outcome::kFail, "record " + std::to_string(r.pulldown) + " from top_field_first " +
                                std::to_string(r.topFieldFirst) + ", stream starts on the other"};
  }
  const bool firstRepeats = r.pulldown == mpeg2::kPulldown32;
  for (size_t i = 0; i < order.size(); ++i) {
    const PictureFacts& p = pictures[order[i]];
    const bool cadence = p.repeatFirstField == (firstRepeats == (i % 2 == 0));
    const bool fields = i == 0 || p.topFieldFirst == (pictures[order[i - 1]].topFieldFirst !=
                                                      pictures[order[i - 1]].repeatFirstField);
    if (!cadence || !fields) {
      return {Outcome::kFail, "record " + std::to_string(r.pulldown) + ", stream " + seen +
                                  " (breaks at picture " + std::to_string(i) + ")"};
    }
  }
  if (pictures.size() < 2) return {Outcome::kNotChecked, "one picture; the cadence needs 2"};
  if (std::string late = TimeCodeDrift(f, pictures, order); !late.empty()) {
    return {Outcome::kFail, "record " + std::to_string(r.pulldown) + ", " + late};
  }
  return {Outcome::kPass, std::to_string(r.pulldown) + ": " + seen};
}

struct StreamCheck {
  const char* field;  // the field map's row
  Finding (*check)(const R&, const StreamFacts&, const Pictures&);
};

constexpr StreamCheck kStreamChecks[] = {
    {"nFrames", GOPLength},
    {"mFrames", BRun},
    {"closedGOPInterval", ClosedGOPs},
    {"pulldown", Pulldown},
};

// Fields the field map has no reading for, but whose effect a stream would show
// when they are on (GOPs placed at scene changes, frames left
// out): not carrying them is a failure, not a field without a place.
constexpr const char* kShownWhenOn[] = {"controlFlags automatic GOP placement",
                                        "ignoreFrameInterval"};

bool ShownWhenOn(const char* field) {
  return std::any_of(std::begin(kShownWhenOn), std::end(kShownWhenOn),
                     [&](const char* f) { return std::string_view(f) == field; });
}

const StreamCheck* StreamCheckFor(const char* field) {
  for (const StreamCheck& c : kStreamChecks) {
    if (std::string_view(c.field) == field) return &c;
  }
  return nullptr;
}

CheckLine NotChecked(const char* field, std::string why) {
  return {field, Outcome::kNotChecked, "not checked", std::move(why)};
}

// One record field against the stream. A field the encoder could not carry fails
// when the stream syntax has a place for it: the stream then says something else
// than the record, whatever the reason.
CheckLine CarryLine(const FieldRow& row, const R& record, const StreamFacts& facts,
                    const Pictures& pictures) {
  const Judgement j = row.judge(record);
  if (j.carriage == Carriage::kNotUsed) return {row.field, Outcome::kNotUsed, "not used", j.reason};
  if (const StreamCheck* sc = StreamCheckFor(row.field)) {
    Finding found = sc->check(record, facts, pictures);
    switch (found.outcome) {
      case Outcome::kFail:
        return {row.field, Outcome::kFail,
                j.carriage == Carriage::kCannotCarry ? kNotCarried : "MISMATCH", found.detail};
      case Outcome::kPass:
        return {row.field, Outcome::kPass, "match", found.detail};
      default:
        return NotChecked(row.field, found.detail);
    }
  }
  if (j.carriage == Carriage::kCannotCarry) {
    if (row.observe != nullptr) {
      return {row.field, Outcome::kFail, kNotCarried, j.reason + "; stream " + row.observe(facts)};
    }
    if (ShownWhenOn(row.field)) return {row.field, Outcome::kFail, kNotCarried, j.reason};
    return NotChecked(row.field, "no place in the stream: " + j.reason);
  }
  if (row.expect == nullptr || row.observe == nullptr) {
    const std::string value = row.expect != nullptr ? row.expect(record, facts).record + ": " : "";
    return NotChecked(row.field, value + "not in the stream syntax");
  }
  const Expectation e = row.expect(record, facts);
  const std::string seen = row.observe(facts);
  if (seen == e.stream) {
    return {row.field, Outcome::kPass, "match", seen == e.record ? seen : e.record + ": " + seen};
  }
  return {
      row.field, Outcome::kFail, "MISMATCH",
      "record " + e.record + (e.stream != e.record ? " -> " + e.stream : "") + ", stream " + seen};
}

// ---- The report -------------------------------------------------------------------

constexpr size_t kColumns = 80;
constexpr size_t kLongestPaddedName = 23;

std::string Clip(std::string line) {
  if (line.size() > kColumns) line = line.substr(0, kColumns - 2) + "..";
  return line;
}

std::string Padded(const std::string& text, size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// A line longer than the columns goes on under its detail, broken between words,
// so that nothing of it is cut.
void PrintWrapped(const std::string& line, size_t indent, std::ostream& out) {
  std::string rest = line;
  bool first = true;
  while (true) {
    const std::string lead = first ? "" : std::string(indent, ' ');
    if (lead.size() + rest.size() <= kColumns) {
      out << lead << rest << "\n";
      return;
    }
    const size_t room = kColumns - lead.size();
    // Between words, never inside a number grouped by spaces ("10 080 000").
    size_t cut = rest.rfind(' ', room);
    while (cut != std::string::npos && cut > 0 && cut + 1 < rest.size() &&
           std::isdigit(static_cast<unsigned char>(rest[cut - 1])) &&
           std::isdigit(static_cast<unsigned char>(rest[cut + 1]))) {
      cut = rest.rfind(' ', cut - 1);
    }
    if (cut == std::string::npos || cut <= (first ? indent : 0)) cut = room;
    out << lead << rest.substr(0, cut) << "\n";
    rest = rest.substr(cut);
    while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    if (rest.empty()) return;
    first = false;
  }
}

// Failures first, then what was not checked, then passes and what does not apply.
// The columns are as wide as this part needs; a line that would not fit goes on
// below, under its detail.
void PrintLines(std::vector<CheckLine> lines, const ReportNames& names, std::ostream& out) {
  std::stable_sort(lines.begin(), lines.end(), [](const CheckLine& a, const CheckLine& b) {
    return static_cast<int>(a.outcome) < static_cast<int>(b.outcome);
  });
  const auto shown = [&](const CheckLine& l) -> const std::string& {
    const auto it = names.labels.find(l.name);
    return it == names.labels.end() || it->second.empty() ? l.name : it->second;
  };
  // The second column: the check's own name behind a label, when asked for.
  const auto second = [&](const CheckLine& l) {
    return names.withNames && &shown(l) != &l.name ? l.name : std::string();
  };
  size_t verdictWidth = 0;
  size_t nameWidth = 0;
  size_t secondWidth = 0;
  for (const CheckLine& l : lines) {
    verdictWidth = std::max(verdictWidth, l.verdict.size() + 1);
    if (shown(l).size() <= kLongestPaddedName) nameWidth = std::max(nameWidth, shown(l).size() + 1);
    if (second(l).size() <= kLongestPaddedName && !second(l).empty()) {
      secondWidth = std::max(secondWidth, second(l).size() + 1);
    }
  }
  for (const CheckLine& l : lines) {
    std::string head = "  " + Padded(l.verdict, verdictWidth) + Padded(shown(l), nameWidth);
    if (secondWidth > 0) head += Padded(second(l), secondWidth);
    PrintWrapped(head + l.detail, std::min<size_t>(head.size(), kColumns / 2), out);
  }
}

}  // namespace

const std::vector<int64_t>& StreamFacts::Values(const std::string& section,
                                                const std::string& field) const {
  static const std::vector<int64_t> kNone;
  auto it = headers.find(section + "/" + field);
  return it == headers.end() ? kNone : it->second;
}

bool StreamFacts::HasSection(const std::string& section) const {
  const std::string prefix = section + "/";
  auto it = headers.lower_bound(prefix);
  return it != headers.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

int VerifyStream(const MPEG2VideoSettings& record, const std::string& path, std::ostream& out,
                 std::string* error, VerifyReport* report, const ReadCancelled& cancelled) {
  std::string ignored;
  std::string& why = error != nullptr ? *error : ignored;
  why.clear();
  StreamFacts facts;
  const int read = ReadStreamFollowed(path, &facts, &why, cancelled,
                                      report != nullptr ? report->reading : nullptr);
  if (read != 0) return read;
  if (VerifyFacts(record, facts, out, &why, report) != 0) {
    why = path + ": " + why;
    return 1;
  }
  return 0;
}

VerifyReport CheckStream(const MPEG2VideoSettings& record, const StreamFacts& facts) {
  VerifyReport report;
  const std::vector<PictureFacts> pictures = PicturesOf(facts);
  for (const FieldRow& row : FieldMap()) {
    report.carries.push_back(CarryLine(row, record, facts, pictures));
  }
  report.conforms = CheckConformance(facts, &report.declared);
  return report;
}

void PrintReport(const VerifyReport& report, std::ostream& out, const ReportNames& names) {
  const auto failed = [](const std::vector<CheckLine>& lines) {
    return std::count_if(lines.begin(), lines.end(),
                         [](const CheckLine& l) { return l.outcome == Outcome::kFail; });
  };
  const auto unchecked = [](const std::vector<CheckLine>& lines) {
    return std::count_if(lines.begin(), lines.end(),
                         [](const CheckLine& l) { return l.outcome == Outcome::kNotChecked; });
  };
  const auto heading = [&](const std::string& what, const std::vector<CheckLine>& lines) {
    const auto bad = failed(lines);
    const auto open = unchecked(lines);
    std::string tail = bad == 0 ? "yes" : "NO, " + std::to_string(bad) + " failed";
    if (open > 0) tail += ", " + std::to_string(open) + " not checked";
    out << Clip(what + ": " + tail) << "\n";
  };
  heading("Carries the settings", report.carries);
  PrintLines(report.carries, names, out);
  heading("Conforms to " + report.declared, report.conforms);
  PrintLines(report.conforms, names, out);
  if (!report.delivers.empty()) {
    heading("Meets " + report.deliveryName + " (" + report.delivery + ")", report.delivers);
    PrintLines(report.delivers, names, out);
  }
  const auto open =
      unchecked(report.carries) + unchecked(report.conforms) + unchecked(report.delivers);
  out << "verdict: " << (report.Carries() && report.Conforms() ? "PASS" : "FAIL");
  if (open > 0) out << " (" << open << " not checked)";
  out << "\n";
}

int VerifyFacts(const MPEG2VideoSettings& record, const StreamFacts& facts, std::ostream& out,
                std::string* error, VerifyReport* checks) {
  std::string ignored;
  std::string& why = error != nullptr ? *error : ignored;
  why.clear();
  VerifyReport report = CheckStream(record, facts);
  if (checks != nullptr && !checks->delivery.empty()) {
    report.delivery = checks->delivery;
    report.delivers = CheckDelivery(facts, report.delivery, &report.deliveryName);
  }
  PrintReport(report, out);
  if (checks != nullptr) *checks = report;

  std::vector<std::string> mismatched, notCarried, broken;
  for (const CheckLine& line : report.carries) {
    if (line.outcome != Outcome::kFail) continue;
    (line.verdict == kNotCarried ? notCarried : mismatched).push_back(line.name);
  }
  for (const CheckLine& line : report.conforms) {
    if (line.outcome == Outcome::kFail) broken.push_back(line.name + " " + line.detail);
  }
  for (const CheckLine& line : report.delivers) {
    if (line.outcome == Outcome::kFail) broken.push_back(line.detail);
  }
  const auto join = [](const std::vector<std::string>& names, const char* separator) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : separator) + n;
    return text;
  };
  std::vector<std::string> parts;
  if (!mismatched.empty()) {
    parts.push_back(std::to_string(mismatched.size()) + " carried field" +
                    (mismatched.size() == 1 ? " does" : "s do") + " not match the record (" +
                    join(mismatched, ", ") + ")");
  }
  if (!notCarried.empty()) {
    parts.push_back(std::to_string(notCarried.size()) + " setting" +
                    (notCarried.size() == 1 ? " is" : "s are") + " not carried (" +
                    join(notCarried, ", ") + ")");
  }
  if (!broken.empty()) parts.push_back("does not conform: " + join(broken, "; "));
  if (parts.empty()) return 0;
  why = join(parts, "; ");
  return 1;
}

}  // namespace mpeg2export
