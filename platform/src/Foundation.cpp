#include "host/Foundation.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace StringUtils {

using Quorvel::VResult;
using Quorvel::VUString;

Quorvel::VUString VAsciiToUTF16(const char* text) {
  if (text == nullptr) return VUString();
  const std::size_t length = std::strlen(text);
  VUString out(length, u'\0');
  // Indexed over plain pointers so that the compiler widens many bytes at a time:
  // every name, description and label of a codec passes through here.
  char16_t* units = out.data();
  for (std::size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    units[i] = c < 0x80 ? static_cast<char16_t>(c) : u'\uFFFD';
  }
  return out;
}

Quorvel::VUString VNumberToUTF16(double number, int32_t decimals) {
  if (std::isnan(number)) return u"nan";
  if (std::isinf(number)) return number < 0 ? u"-inf" : u"inf";
  // Bounded so the largest double with every requested digit fits the buffer.
  constexpr int32_t kMaxDecimals = 64;
  const int precision = decimals < 0 ? 0 : (decimals > kMaxDecimals ? kMaxDecimals : decimals);
  char buffer[400];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed, precision);
  if (error != std::errc()) return u"nan";
  return VUString(buffer, end);
}

namespace {

// One argument of VReplace, already rendered as UTF-16.
VResult ReadArguments(const char* types, va_list args, std::vector<VUString>& out) {
  if (types == nullptr) return Quorvel::kVResultOK;
  for (const char* t = types; *t != '\0'; ++t) {
    switch (*t) {
      case 'w': {
        const auto* text = va_arg(args, const char16_t*);
        out.emplace_back(text != nullptr ? text : u"");
        break;
      }
      case 'a':
        out.push_back(VAsciiToUTF16(va_arg(args, const char*)));
        break;
      case 'i':
        out.push_back(VAsciiToUTF16(std::to_string(va_arg(args, int32_t)).c_str()));
        break;
      default:
        return Quorvel::kVResultInvalidArgument;
    }
  }
  return Quorvel::kVResultOK;
}

}  // namespace

Quorvel::VResult VReplace(const char16_t* format, char16_t* out, uint32_t* capacity,
                          const char* types, ...) {
  if (format == nullptr || out == nullptr || capacity == nullptr || *capacity == 0) {
    return Quorvel::kVResultInvalidArgument;
  }
  std::vector<VUString> arguments;
  va_list args;
  va_start(args, types);
  const VResult read = ReadArguments(types, args, arguments);
  va_end(args);
  if (read != Quorvel::kVResultOK) {
    out[0] = u'\0';
    *capacity = 0;
    return read;
  }

  // One place is kept for the terminator.
  const uint32_t room = *capacity - 1;
  uint32_t length = 0;
  bool truncated = false;
  auto put = [&](char16_t c) {
    if (length < room) {
      out[length++] = c;
    } else {
      truncated = true;
    }
  };
  for (const char16_t* p = format; *p != u'\0' && !truncated; ++p) {
    if (p[0] == u'^' && p[1] >= u'1' && p[1] <= u'9' &&
        static_cast<size_t>(p[1] - u'1') < arguments.size()) {
      for (char16_t c : arguments[p[1] - u'1']) put(c);
      ++p;
    } else {
      put(*p);
    }
  }
  out[length] = u'\0';
  *capacity = length;
  return truncated ? Quorvel::kVResultTruncated : Quorvel::kVResultOK;
}

}  // namespace StringUtils

namespace lumocore::config {
namespace {

struct ClientNameState {
  std::mutex mutex;
  Quorvel::VUString name;
};

ClientNameState& ClientName() {
  static ClientNameState* state = new ClientNameState;  // outlives every plug-in
  return *state;
}

}  // namespace

Quorvel::VUString GetClientName() {
  ClientNameState& state = ClientName();
  std::lock_guard lock(state.mutex);
  return state.name;
}

void SetClientName(const Quorvel::VUString& name) {
  ClientNameState& state = ClientName();
  std::lock_guard lock(state.mutex);
  state.name = name;
}

}  // namespace lumocore::config

namespace lumomediatypes {
namespace {

constexpr int64_t kLongestFrame = INT64_MAX;

int64_t TicksPerFrame(double framesPerSecond) {
  // NaN fails every comparison, so it takes the "no positive rate" branch.
  if (!(framesPerSecond > 0.0)) return kLongestFrame;
  if (std::isinf(framesPerSecond)) return 0;
  const double ticks = static_cast<double>(kTicksPerSecond) / framesPerSecond;
  // 2^63 is the first double that no int64_t holds; tiny rates saturate there.
  if (!(ticks < 9223372036854775808.0)) return kLongestFrame;
  return std::llround(ticks);
}

}  // namespace

FrameRate::FrameRate(double framesPerSecond) : mTicksPerFrame(TicksPerFrame(framesPerSecond)) {}

}  // namespace lumomediatypes
