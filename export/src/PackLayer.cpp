// WalkPackLayer: a program stream read as packs, never as a whole. Every unit of the
// pack layer says its own length (a pack header its stuffing, a system header and a
// PES packet their length fields), so one buffer larger than the longest unit walks
// a file of any size; what is none of them is scanned past to the next pack.

#include "PackLayer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "mpeg2export/Numbers.h"

namespace mpeg2export {
namespace {

constexpr uint8_t kPackCode = 0xBA;
constexpr uint8_t kSystemHeaderCode = 0xBB;
constexpr uint8_t kProgramEndCode = 0xB9;
constexpr uint8_t kFirstStreamId = 0xBC;  // stream ids from here on head a PES packet
constexpr uint8_t kPackStart[] = {0, 0, 1, kPackCode};

// Larger than the longest unit: a PES packet's 6 bytes and up to 65 535 after them.
constexpr size_t kBufferBytes = size_t{1} << 20;

constexpr int64_t kSCRTicksPerSecond = 27000000;
// Many muxers write the SCR on the 90 kHz clock alone (its 27 MHz extension 0), so
// an SCR may stand for a time up to one 90 kHz tick away.
constexpr int64_t kSCRRounding = 300;
constexpr int64_t kSCRCycle = (int64_t{1} << 33) * 300;  // the 33-bit base wraps
constexpr double kFastestWritten = 1e18;                 // bit/s, a rate that still fits an int64_t
constexpr int64_t kBitsPerMuxRateUnit = 400;             // program_mux_rate counts 50 bytes/s

// The file through one buffer: the bytes ahead of the walk, refilled as it moves.
class Input {
 public:
  explicit Input(int fd) : fd_(fd), buffer_(kBufferBytes) {}

  // True when at least `n` bytes lie ahead; false at the end of the file (or when
  // it cannot be read: Failed()).
  bool Have(size_t n) {
    if (end_ - at_ >= n) return true;
    std::memmove(buffer_.data(), buffer_.data() + at_, end_ - at_);
    end_ -= at_;
    at_ = 0;
    while (end_ < n && !atEnd_) {
      const ssize_t got = read(fd_, buffer_.data() + end_, buffer_.size() - end_);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) errno_ = errno;
      if (got <= 0) {
        atEnd_ = true;
        break;
      }
      end_ += static_cast<size_t>(got);
    }
    return end_ - at_ >= n;
  }

  const uint8_t* Data() const { return buffer_.data() + at_; }
  size_t Ahead() const { return end_ - at_; }
  int64_t Position() const { return consumed_; }
  int Failed() const { return errno_; }

  void Skip(size_t n) {
    at_ += n;
    consumed_ += static_cast<int64_t>(n);
  }

 private:
  int fd_;
  std::vector<uint8_t> buffer_;
  size_t at_ = 0;
  size_t end_ = 0;
  int64_t consumed_ = 0;
  bool atEnd_ = false;
  int errno_ = 0;
};

// The first pack start code in `bytes`, or null. Garbage is often long runs of
// zeros: looking for the one byte of the code that is 1 keeps that fast.
const uint8_t* FindPackStart(const uint8_t* bytes, size_t n) {
  if (n < sizeof kPackStart) return nullptr;
  const uint8_t* last = bytes + n - 1;  // the 1 needs a byte after it
  for (const uint8_t* p = bytes + 2; p < last; ++p) {
    p = static_cast<const uint8_t*>(std::memchr(p, 1, static_cast<size_t>(last - p)));
    if (p == nullptr) return nullptr;
    if (p[-2] == 0 && p[-1] == 0 && p[1] == kPackCode) return p - 2;
  }
  return nullptr;
}

class Walker {
 public:
  Walker(int fd, PackLayerFacts* facts) : in_(fd), facts_(facts) {}

  // False when the file could not be read to its end.
  bool Run(std::string* error) {
    facts_->walked = in_.Have(4) && std::equal(kPackStart, kPackStart + 4, in_.Data());
    while (facts_->walked && in_.Have(4)) {
      const uint8_t* b = in_.Data();
      const bool startCode = b[0] == 0 && b[1] == 0 && b[2] == 1;
      const bool endCode = startCode && b[3] == kProgramEndCode;
      bool whole = true;
      if (!startCode) {
        NotAStream();
      } else if (b[3] == kPackCode) {
        whole = Pack();
      } else if (b[3] == kSystemHeaderCode) {
        whole = SystemHeader();
      } else if (endCode) {
        in_.Skip(4);
        // What follows an end code is another program stream, on a clock of its own.
        havePack_ = false;
      } else if (b[3] >= kFirstStreamId) {
        whole = Packet();
      } else {
        NotAStream();
      }
      afterEnd_ = endCode;
      if (!whole) break;
    }
    if (in_.Failed() != 0) {
      *error = std::string("cannot be read to its end: ") + std::strerror(in_.Failed());
      return false;
    }
    if (!facts_->walked) return true;
    // A last few bytes too short for any start code.
    if (in_.Ahead() > 0) NotAStream();
    facts_->streamBytes = trailing_ >= 0 ? trailing_ : in_.Position();
    return true;
  }

 private:
  // A unit whose length runs past the end of the file.
  bool Cut(const std::string& where, size_t length) {
    if (facts_->broken.empty()) {
      const size_t missing = length - in_.Ahead();
      facts_->broken = "the file ends inside " + where + " at byte " +
                       GroupedDigits(in_.Position()) + ": " +
                       GroupedDigits(static_cast<int64_t>(missing)) + " of its " +
                       GroupedDigits(static_cast<int64_t>(length)) + " bytes are missing";
    }
    in_.Skip(in_.Ahead());
    return false;
  }

  std::string OfPack() const {
    return facts_->packs > 0 ? " of pack " + std::to_string(facts_->packs) : " before any pack";
  }

  bool Pack() {
    const int64_t number = facts_->packs + 1;
    const std::string where = "the header of pack " + std::to_string(number);
    if (!in_.Have(5)) return Cut(where, 5);
    const bool mpeg2 = (in_.Data()[4] >> 6) == 1;
    const bool mpeg1 = (in_.Data()[4] >> 4) == 2;
    if (!mpeg1 && !mpeg2) {
      NotAStream();
      return true;
    }
    const size_t fixed = mpeg2 ? 14 : 12;
    if (!in_.Have(fixed)) return Cut(where, fixed);
    const uint8_t* h = in_.Data() + 4;
    const size_t length = mpeg2 ? fixed + (h[9] & 7) : fixed;
    if (!in_.Have(length)) return Cut(where, length);
    // The 33-bit SCR base in three parts between marker bits; MPEG-2 adds a 9-bit
    // extension at 27 MHz, MPEG-1 counts at 90 kHz alone.
    const int64_t base =
        (int64_t{h[0] & (mpeg2 ? 0x38 : 0x0E)} >> (mpeg2 ? 3 : 1)) << 30 |
        (mpeg2 ? int64_t{h[0] & 3} << 28 | int64_t{h[1]} << 20 | int64_t{h[2] >> 3} << 15 |
                     int64_t{h[2] & 3} << 13 | int64_t{h[3]} << 5 | int64_t{h[4] >> 3}
               : int64_t{h[1]} << 22 | int64_t{h[2] >> 1} << 15 | int64_t{h[3]} << 7 |
                     int64_t{h[4] >> 1});
    const int64_t extension = mpeg2 ? (int64_t{h[4] & 3} << 7 | h[5] >> 1) : 0;
    const uint8_t* m = mpeg2 ? h + 6 : h + 5;
    const int64_t muxRate = (mpeg2 ? int64_t{m[0]} << 14 | int64_t{m[1]} << 6 | m[2] >> 2
                                   : int64_t{m[0] & 0x7F} << 15 | int64_t{m[1]} << 7 | m[2] >> 1) *
                            kBitsPerMuxRateUnit;
    OnPack(base * 300 + extension, muxRate);
    in_.Skip(length);
    return true;
  }

  // Each pack's SCR is when its first bytes arrive, and they arrive at the mux rate
  // it declares: the next pack may start no sooner than its bytes let it. A muxer
  // that writes SCRs on the 90 kHz clock rounds each step between two, so each step
  // may fall short by one tick.
  void OnPack(int64_t scr, int64_t muxRate) {
    const int64_t number = ++facts_->packs;
    const int64_t position = in_.Position();
    facts_->muxRate = std::max(facts_->muxRate, muxRate);
    const auto over = [&](std::string why) {
      if (facts_->overRate.empty()) facts_->overRate = std::move(why);
    };
    if (muxRate == 0) over("pack " + std::to_string(number) + " declares a mux rate of 0");
    if (havePack_) {
      const int64_t elapsed = ((scr - lastSCR_) % kSCRCycle + kSCRCycle) % kSCRCycle;
      const int64_t bits = (position - lastPosition_) * 8;
      if (elapsed > kSCRCycle / 2) {
        over("pack " + std::to_string(number) + "'s SCR is before pack " +
             std::to_string(number - 1) + "'s");
      } else if (elapsed == 0) {
        over("pack " + std::to_string(number) + " has the SCR of pack " +
             std::to_string(number - 1));
      } else {
        // In floating point: SCR steps and mux rates up to their fields' limits
        // overflow 64 bits when multiplied.
        const double arrived = static_cast<double>(bits) * kSCRTicksPerSecond;
        const auto rate =
            static_cast<int64_t>(std::min(arrived / static_cast<double>(elapsed), kFastestWritten));
        facts_->peakRate = std::max(facts_->peakRate, rate);
        if (lastMuxRate_ > 0 && arrived > static_cast<double>(elapsed + kSCRRounding) *
                                              static_cast<double>(lastMuxRate_)) {
          over("pack " + std::to_string(number - 1) + "'s " + GroupedDigits(bits / 8) +
               " bytes come at " + GroupedDigits(rate) + " bit/s; it declares " +
               GroupedDigits(lastMuxRate_));
        }
      }
    }
    havePack_ = true;
    lastSCR_ = scr;
    lastPosition_ = position;
    lastMuxRate_ = muxRate;
  }

  bool SystemHeader() {
    const std::string where = "a system header" + OfPack();
    if (!in_.Have(6)) return Cut(where, 6);
    const size_t length = 6 + (size_t{in_.Data()[4]} << 8 | in_.Data()[5]);
    if (!in_.Have(length)) return Cut(where, length);
    if (length >= 9) {
      const uint8_t* h = in_.Data() + 6;
      const int64_t bound =
          (int64_t{h[0] & 0x7F} << 15 | int64_t{h[1]} << 7 | h[2] >> 1) * kBitsPerMuxRateUnit;
      facts_->rateBound = facts_->rateBound < 0 ? bound : std::min(facts_->rateBound, bound);
    }
    in_.Skip(length);
    return true;
  }

  bool Packet() {
    const std::string where = "a PES packet" + OfPack();
    if (!in_.Have(6)) return Cut(where, 6);
    const size_t length = 6 + (size_t{in_.Data()[4]} << 8 | in_.Data()[5]);
    if (!in_.Have(length)) return Cut(where, length);
    in_.Skip(length);
    return true;
  }

  // Bytes that are no unit of the pack layer, up to the next pack start code or the
  // end of the file. The first such run is the one named.
  void NotAStream() {
    const int64_t from = in_.Position();
    in_.Skip(std::min<size_t>(1, in_.Ahead()));
    while (in_.Have(sizeof kPackStart)) {
      if (const uint8_t* found = FindPackStart(in_.Data(), in_.Ahead())) {
        in_.Skip(static_cast<size_t>(found - in_.Data()));
        break;
      }
      in_.Skip(in_.Ahead() - (sizeof kPackStart - 1));
    }
    if (!in_.Have(sizeof kPackStart)) {
      in_.Skip(in_.Ahead());
      trailing_ = from;
    }
    if (!facts_->broken.empty()) return;
    const std::string after = afterEnd_            ? "after the program stream's end code"
                              : facts_->packs == 0 ? "before the first pack"
                                                   : "after pack " + std::to_string(facts_->packs);
    facts_->broken = GroupedDigits(in_.Position() - from) + " bytes " + after + " (from byte " +
                     GroupedDigits(from) + ") are not a stream";
  }

  Input in_;
  PackLayerFacts* facts_;
  bool afterEnd_ = false;  // the last unit was a program end code
  bool havePack_ = false;  // a pack of the current program stream has been read
  int64_t trailing_ = -1;  // where bytes that are no stream start and run to the end
  int64_t lastSCR_ = 0;
  int64_t lastPosition_ = 0;
  int64_t lastMuxRate_ = 0;
};

}  // namespace

bool WalkPackLayer(int fd, PackLayerFacts* packs, std::string* error) {
  *packs = PackLayerFacts{};
  Walker walker(fd, packs);
  return walker.Run(error);
}

bool WalkPackLayer(const std::string& path, PackLayerFacts* packs, std::string* error) {
  *packs = PackLayerFacts{};
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  const bool read = WalkPackLayer(fd, packs, error);
  close(fd);
  return read;
}

}  // namespace mpeg2export
