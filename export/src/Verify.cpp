// VerifyStream: an independent parser (ffprobe and FFmpeg's trace_headers
// bitstream filter) reads the written stream, and every carried row of the field
// map compares what it finds with the record.

#include <algorithm>
#include <cctype>
#include <iomanip>
#include <sstream>

#include "FieldMap.h"
#include "Subprocess.h"
#include "mpeg2export/Export.h"

namespace mpeg2export {
namespace {

// Pulls the header fields out of trace_headers' log. Its lines look like
//   [trace_headers @ 0x...] Sequence Header
//   [trace_headers @ 0x...] 36          frame_rate_code           0100 = 4
// The extradata block repeats the first sequence header and is skipped.
void ParseTrace(const std::string& log, StreamFacts* facts) {
  std::istringstream lines(log);
  std::string line;
  std::string section;
  bool inExtradata = false;
  while (std::getline(lines, line)) {
    const size_t tag = line.find("[trace_headers @ ");
    if (tag == std::string::npos) continue;
    const size_t close = line.find("] ", tag);
    if (close == std::string::npos) continue;
    const std::string rest = line.substr(close + 2);
    if (rest.rfind("Extradata", 0) == 0) {
      inExtradata = true;
      continue;
    }
    if (rest.rfind("Packet:", 0) == 0) {
      inExtradata = false;
      continue;
    }
    if (inExtradata || rest.empty()) continue;
    if (!std::isdigit(static_cast<unsigned char>(rest[0]))) {
      section = rest;
      while (!section.empty() && std::isspace(static_cast<unsigned char>(section.back()))) {
        section.pop_back();
      }
      if (section == "Group of Pictures Header") facts->picturesPerGOP.push_back(0);
      if (section == "Picture Header" && !facts->picturesPerGOP.empty()) {
        ++facts->picturesPerGOP.back();
      }
      continue;
    }
    std::istringstream fields(rest);
    std::string position, name;
    fields >> position >> name;
    const size_t equals = rest.rfind(" = ");
    if (name.empty() || equals == std::string::npos) continue;
    try {
      facts->headers[section + "/" + name].push_back(std::stoll(rest.substr(equals + 3)));
    } catch (const std::exception&) {
      // A value that is not a number is not one of the fields we compare.
    }
  }
}

// ffprobe's default writer: [STREAM] ... [/STREAM] and [FRAME] ... [/FRAME]
// sections of key=value lines.
void ParseProbe(const std::string& text, StreamFacts* facts) {
  std::istringstream lines(text);
  std::string line;
  std::string section;
  bool haveStream = false;
  while (std::getline(lines, line)) {
    if (line == "[STREAM]" || line == "[FRAME]") {
      section = line;
      continue;
    }
    if (line == "[/STREAM]") haveStream = true;
    if (!line.empty() && line[0] == '[') {
      section.clear();
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (section == "[STREAM]" && !haveStream) facts->stream[key] = value;
    if (section == "[FRAME]" && key == "pict_type" && !value.empty()) {
      facts->pictureTypes += value[0];
    }
  }
}

std::string FirstLine(const std::string& text) {
  const std::string line = text.substr(0, text.find('\n'));
  return line.empty() ? "no message" : line;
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

int ReadStream(const std::string& path, StreamFacts* facts, std::string* error) {
  *facts = StreamFacts{};
  // "file:" makes every name a file name, whatever it looks like.
  const std::string input = "file:" + path;
  std::string probe;
  const int probed =
      RunCapturing({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                    "stream=codec_name,width,height,pix_fmt,profile,level,field_order,r_frame_rate,"
                    "sample_aspect_ratio,display_aspect_ratio:frame=pict_type",
                    "-of", "default", input},
                   false, &probe);
  if (probed != 0) {
    *error = path + ": ffprobe cannot read it: " + FirstLine(probe);
    return 1;
  }
  ParseProbe(probe, facts);
  std::string trace;
  const int traced = RunCapturing(
      {"ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-loglevel", "info", "-i", input, "-map",
       "0:v:0", "-c", "copy", "-bsf:v", "trace_headers", "-f", "null", "-"},
      true, &trace);
  if (traced != 0) {
    *error = path + ": ffmpeg's trace_headers cannot read it: " + FirstLine(trace);
    return 1;
  }
  ParseTrace(trace, facts);
  if (facts->stream.empty() || facts->picturesPerGOP.empty()) {
    *error = path + ": holds no MPEG-2 video that ffprobe and trace_headers can read";
    return 1;
  }
  return 0;
}

int VerifyStream(const MPEG2VideoSettings& record, const std::string& path, std::ostream& out,
                 std::string* error) {
  std::string ignored;
  std::string& why = error != nullptr ? *error : ignored;
  why.clear();
  StreamFacts facts;
  if (ReadStream(path, &facts, &why) != 0) return 1;
  if (VerifyFacts(record, facts, out, &why) != 0) {
    why = path + ": " + why;
    return 1;
  }
  return 0;
}

int VerifyFacts(const MPEG2VideoSettings& record, const StreamFacts& facts, std::ostream& out,
                std::string* error) {
  std::string ignored;
  std::string& why = error != nullptr ? *error : ignored;
  why.clear();

  struct Line {
    std::string field, record, stream, verdict;
  };
  std::vector<Line> lines;
  int mismatches = 0;
  for (const FieldRow& row : FieldMap()) {
    const Judgement j = row.judge(record);
    if (j.carriage != Carriage::kCarried) {
      lines.push_back(
          {row.field, "", "",
           (j.carriage == Carriage::kNotUsed ? "not used: " : "not carried: ") + j.reason});
      continue;
    }
    if (row.expect == nullptr) continue;
    const Expectation e = row.expect(record, facts);
    if (row.observe == nullptr) {
      lines.push_back({row.field, e.record, "(not in the stream syntax)", "carried"});
      continue;
    }
    const std::string seen = row.observe(facts);
    const bool match = seen == e.stream;
    if (!match) ++mismatches;
    lines.push_back({row.field, e.record + (e.record == e.stream ? "" : " -> " + e.stream), seen,
                     match ? "match" : "MISMATCH"});
  }

  size_t widths[3] = {5, 6, 6};
  for (const Line& l : lines) {
    widths[0] = std::max(widths[0], std::min<size_t>(l.field.size(), 40));
    widths[1] = std::max(widths[1], std::min<size_t>(l.record.size(), 40));
    widths[2] = std::max(widths[2], std::min<size_t>(l.stream.size(), 40));
  }
  auto print = [&](const std::string& a, const std::string& b, const std::string& c,
                   const std::string& d) {
    out << std::left << std::setw(static_cast<int>(widths[0])) << a << "  "
        << std::setw(static_cast<int>(widths[1])) << b << "  "
        << std::setw(static_cast<int>(widths[2])) << c << "  " << d << "\n";
  };
  print("field", "record", "stream", "verdict");
  for (const Line& l : lines) print(l.field, l.record, l.stream, l.verdict);
  if (mismatches > 0) {
    why = std::to_string(mismatches) + " carried field" + (mismatches == 1 ? " does" : "s do") +
          " not match the record";
    return 1;
  }
  return 0;
}

}  // namespace mpeg2export
