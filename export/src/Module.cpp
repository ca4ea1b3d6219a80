// The module's entry point: the table of the export's functions.
#include "mpeg2export/Module.h"

namespace {

constexpr mpeg2export::ModuleFunctions kFunctions{
    .build = mpeg2export::kModuleBuild,
    .checkOutputName = &mpeg2export::CheckOutputName,
    .exportStream = &mpeg2export::ExportStream,
    .verifyStream = &mpeg2export::VerifyStream,
    .readStream = &mpeg2export::ReadStream,
    .checkStream = &mpeg2export::CheckStream,
    .checkConformance = &mpeg2export::CheckConformance,
    .printReport = &mpeg2export::PrintReport,
    .verifyFacts = &mpeg2export::VerifyFacts,
    .ffmpegArguments = &mpeg2export::FFmpegArguments,
    .describeCarriage = &mpeg2export::DescribeCarriage,
    .joinSegments = &mpeg2export::JoinSegments,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const mpeg2export::ModuleFunctions*
MPEG2ExportFunctions() {
  return &kFunctions;
}
