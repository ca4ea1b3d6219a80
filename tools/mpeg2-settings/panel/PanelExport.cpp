#include "PanelExport.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "Files.h"
#include "Model.h"
#include "ToolError.h"

#if defined(MPEG2_SETTINGS_WITH_EXPORT)
#include "ExportModule.h"
#include "mpeg2export/DeliveryLimits.h"
#endif

namespace mpeg2settings::panel {

namespace {

constexpr const char* kStreamName = "/export.m2v";

// `text` with every `path` in it replaced by `name`.
std::string Replaced(std::string text, const std::string& path, const std::string& name) {
  if (path.empty()) return text;
  for (size_t at = text.find(path); at != std::string::npos;
       at = text.find(path, at + name.size())) {
    text.replace(at, path.size(), name);
  }
  return text;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// `text` without the memory addresses FFmpeg's messages carry ("[mov @ 0x7f64...]"):
// they tell the user nothing and tell an attacker where the heap is. A result code
// (0x and 8 digits) stays.
std::string WithoutAddresses(const std::string& text) {
  constexpr size_t kMinAddressDigits = 9;
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t digits = 0;
    if (text.compare(i, 2, "0x") == 0) {
      while (i + 2 + digits < text.size() && IsHexDigit(text[i + 2 + digits])) ++digits;
    }
    if (digits < kMinAddressDigits) {
      out += text[i++];
      continue;
    }
    if (out.size() >= 3 && out.compare(out.size() - 3, 3, " @ ") == 0) {
      out.resize(out.size() - 3);
    } else {
      out += "(address)";
    }
    i += 2 + digits;
  }
  return out;
}

// What the export prints, readable while it runs: each write lands in `text` under
// `lock`, the lock Status() reads it under. The export says first what it does to
// the input (its shape, rate and fields), and the page shows that as it encodes.
class LockedLog : public std::streambuf {
 public:
  LockedLog(std::mutex& lock, std::string& text) : mLock(lock), mText(text) {}

 protected:
  int overflow(int c) override {
    if (c != traits_type::eof()) {
      std::lock_guard hold(mLock);
      mText += static_cast<char>(c);
    }
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard hold(mLock);
    mText.append(s, static_cast<size_t>(n));
    return n;
  }

 private:
  std::mutex& mLock;
  std::string& mText;
};

}  // namespace

StreamFile::~StreamFile() { close(mFd); }

ssize_t StreamFile::Read(uint64_t offset, char* buffer, size_t size) const {
  for (;;) {
    const ssize_t got = pread(mFd, buffer, size, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

Export::Export(std::string inputPath) : mInput(std::move(inputPath)) {}

Export::~Export() { Close(); }

bool Export::Cancel() {
  std::lock_guard lock(mLock);
  if (mState != "encoding" && mState != "verifying") return false;
  mCancel = true;
  return true;
}

void Export::Close() {
  {
    std::lock_guard lock(mLock);
    mClosed = true;
    mCancel = true;
  }
  // The worker takes the lock to report, so it is joined without it; after
  // mClosed nothing starts another.
  if (mWorker.joinable()) mWorker.join();
  std::lock_guard lock(mLock);
  if (!mFolder.empty()) {
    unlink((mFolder + kStreamName).c_str());
    rmdir(mFolder.c_str());
    mFolder.clear();
  }
}

bool Export::Available() {
#if defined(MPEG2_SETTINGS_WITH_EXPORT)
  return true;
#else
  return false;
#endif
}

bool Export::Start(const EncoderSettings& settings, int frames, mpeg2export::Fit fit,
                   const std::string& target) {
  std::lock_guard lock(mLock);
  if (mState == "encoding" || mState == "verifying" || mClosed) return false;
  if (mWorker.joinable()) mWorker.join();
  if (mFolder.empty()) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/mpeg2-settings-panel-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      mState = "failed";
      mError = "no temporary folder for the stream";
      return true;
    }
    mFolder = pattern;
  }
  mState = "encoding";
  mProgress = {};
  mLog.clear();
  mError.clear();
  mVerified = false;
  mVerdict = nullptr;
  mCancel = false;
  mWorker = std::thread(&Export::Run, this, settings, frames, fit, target);
  return true;
}

void Export::Run(EncoderSettings settings, int frames, mpeg2export::Fit fit, std::string target) {
#if defined(MPEG2_SETTINGS_WITH_EXPORT)
  const std::string path = mFolder + kStreamName;
  mpeg2export::ExportRequest request;
  request.outputPath = path;
  request.frames = frames;
  request.passCount = settings.passCount;
  request.inputPath = mInput;
  request.fit = fit;
  request.delivery = target;
  request.fieldNames = PropertyNamesOfFields();
  request.progress = [this](const mpeg2export::ExportProgress& p) {
    std::lock_guard lock(mLock);
    mProgress = p;
  };
  request.cancelled = [this] { return mCancel.load(); };
  const mpeg2export::ModuleFunctions* exporter = nullptr;
  try {
    exporter = &ExportModule("panel export");
  } catch (const ToolError& e) {
    std::lock_guard lock(mLock);
    mState = "failed";
    // The loader names the module by its path, which the page must not learn.
    mError = Replaced(e.what(), ProgramLibraryPath(""), "");
    return;
  }
  // Written beside the last stream and renamed over it once whole, so that a
  // download of the last one is never cut short, and a failed or cancelled export
  // leaves nothing.
  std::unique_ptr<OutputFile> out;
  try {
    out = std::make_unique<OutputFile>(path, true);
  } catch (const ToolError& e) {
    std::lock_guard lock(mLock);
    mState = "failed";
    mError = e.what();
    return;
  }
  request.outputDescriptor = out->Descriptor();
  LockedLog logged(mLock, mLog);
  std::ostream log(&logged);
  std::string error;
  mpeg2export::ExportResult written;
  const int result = exporter->exportStream(settings.record, request, log, &error, &written);
  std::string committed;
  if (result == mpeg2export::kExportDone && !mCancel) {
    try {
      out->Commit();
    } catch (const ToolError& e) {
      committed = e.what();
    }
  }
  out.reset();
  {
    std::lock_guard lock(mLock);
    if (mCancel) {
      mState = "cancelled";
      mError = "cancelled";
      return;
    }
    if (result != mpeg2export::kExportDone || !committed.empty()) {
      mState = "failed";
      mError = committed.empty() ? error : committed;
      return;
    }
    mState = "verifying";
  }
  std::ostringstream unnamed;
  mpeg2export::VerifyReport report;
  report.delivery = target;
  const int verified =
      exporter->verifyStream(settings.record, path, unnamed, &error, &report, request.cancelled);
  // The report names the settings as the page does.
  const mpeg2export::ReportNames names{request.fieldNames};
  std::ostringstream verdict;
  if (!report.carries.empty()) exporter->printReport(report, verdict, names);
  const auto named = [&](const std::string& check) {
    const auto it = names.labels.find(check);
    return it != names.labels.end() ? it->second : check;
  };
  std::lock_guard lock(mLock);
  mLog += verdict.str();
  // A check that could not be made is named as such, never counted as passed.
  auto failed = OrderedJson::array();
  auto notChecked = OrderedJson::array();
  auto broken = OrderedJson::array();
  bool deliveryChecked = false;
  for (const auto* lines : {&report.conforms, &report.carries, &report.delivers}) {
    for (const auto& line : *lines) {
      if (line.outcome == mpeg2export::Outcome::kFail) {
        failed.push_back(line.detail.empty() ? named(line.name)
                                             : named(line.name) + ": " + line.detail);
      } else if (line.outcome == mpeg2export::Outcome::kNotChecked) {
        notChecked.push_back(named(line.name));
      }
      if (lines != &report.delivers) continue;
      if (line.outcome == mpeg2export::Outcome::kFail) {
        broken.push_back({{"name", line.name}, {"detail", line.detail}});
      }
      deliveryChecked = deliveryChecked || line.outcome == mpeg2export::Outcome::kFail ||
                        line.outcome == mpeg2export::Outcome::kPass;
    }
  }
  // Null for no target, and for a target with no limits of its own.
  OrderedJson delivery;
  if (const mpeg2export::DeliveryRow* row = mpeg2export::FindDelivery(target)) {
    delivery = {{"target", target},
                {"name", report.deliveryName.empty() ? row->name : report.deliveryName},
                {"checked", deliveryChecked},
                {"broken", broken}};
    // A stream that could not be read has no delivery lines, yet its delivery was
    // asked for: a check not made.
    if (report.delivers.empty()) notChecked.push_back(std::string(row->name) + " limits");
  }
  const bool profileLimitsHold =
      std::none_of(report.conforms.begin(), report.conforms.end(),
                   [](const auto& l) { return l.outcome == mpeg2export::Outcome::kFail; });
  mVerdict = {{"declared", report.declared},   {"carries", report.Carries()},
              {"conforms", profileLimitsHold}, {"failed", failed},
              {"notChecked", notChecked},      {"delivery", delivery}};
  if (mCancel || verified == mpeg2export::kStreamCancelled) {
    // Nothing of a cancelled export stays, even a stream that was whole.
    unlink(path.c_str());
    mState = "cancelled";
    mError = "cancelled";
    return;
  }
  mVerified = verified == 0;
  if (!mVerified) mError = error;
  mState = "done";
#else
  (void)settings;
  (void)frames;
  (void)fit;
  (void)target;
  std::lock_guard lock(mLock);
  mState = "failed";
  mError = "this build has no export";
#endif
}

OrderedJson Export::Status() {
  std::lock_guard lock(mLock);
  // The page learns no path of this machine: what the export says names the stream
  // and the input by their base names.
  const std::string input = std::filesystem::path(mInput).filename().string();
  const auto shown = [&](const std::string& text) {
    return WithoutAddresses(
        Replaced(Replaced(text, mFolder.empty() ? "" : mFolder + kStreamName, kStreamName + 1),
                 mInput, input));
  };
  return {{"available", Available()},
          {"input", mInput.empty() ? OrderedJson() : OrderedJson(input)},
          {"state", mState},
          {"pass", mProgress.pass},
          {"passes", mProgress.passes},
          {"done", mProgress.picture},
          {"total", mProgress.pictures},
          {"estimated", mProgress.estimated},
          {"log", shown(mLog)},
          {"verified", mVerified},
          {"verdict", mVerdict},
          {"error", shown(mError)}};
}

std::shared_ptr<StreamFile> Export::OpenStream() {
  std::lock_guard lock(mLock);
  if (mState != "done") return nullptr;
  const int fd = open((mFolder + kStreamName).c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    if (fd >= 0) close(fd);
    return nullptr;
  }
  return std::make_shared<StreamFile>(fd, static_cast<uint64_t>(st.st_size));
}

}  // namespace mpeg2settings::panel
