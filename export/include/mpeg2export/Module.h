// The export as a loadable module. libmpeg2export.so holds the export and links
// FFmpeg's libraries; the tool opens it only for the commands that encode or read
// streams, so that every other command starts without mapping FFmpeg at all.
//
// The module has one entry point, kModuleFunctionsName, which returns the table
// below: one row per export function, in the declarations' own types. This header
// names no FFmpeg type, so a program that includes it needs nothing of FFmpeg to
// build or to start.
//
// Loading, as the tool does it:
//   1. dlopen the module beside the plug-in, binding everything now, so that a
//      missing FFmpeg library shows at once, with the loader's message;
//   2. resolve kModuleFunctionsName and call it;
//   3. refuse a table whose size or build differs from the one the caller was built
//      with: the rows pass standard-library types, which only one build shares.
// The module stays loaded until the process ends. Each function may be called from
// any thread, as the same function linked in would be.
//
// Adding an export function: declare it in Export.h, add its row here and its
// address in Module.cpp (the rows have no defaults, so a row left out there fails
// the build). The loader reads no row itself.
#pragma once

#include <cstddef>

#include "mpeg2export/Export.h"

namespace mpeg2export {

struct ModuleFunctions {
  size_t size = sizeof(ModuleFunctions);
  const char* build;  // the module's kModuleBuild

  decltype(&mpeg2export::CheckOutputName) checkOutputName;
  decltype(&mpeg2export::ExportStream) exportStream;
  decltype(&mpeg2export::VerifyStream) verifyStream;
  decltype(&mpeg2export::ReadStream) readStream;
  decltype(&mpeg2export::CheckStream) checkStream;
  decltype(&mpeg2export::CheckConformance) checkConformance;
  decltype(&mpeg2export::PrintReport) printReport;
  decltype(&mpeg2export::VerifyFacts) verifyFacts;
  decltype(&mpeg2export::FFmpegArguments) ffmpegArguments;
  decltype(&mpeg2export::DescribeCarriage) describeCarriage;
  decltype(&mpeg2export::JoinSegments) joinSegments;
};

// The module's entry point: extern "C" const ModuleFunctions* MPEG2ExportFunctions().
inline constexpr char kModuleFunctionsName[] = "MPEG2ExportFunctions";
using ModuleFunctionsEntry = const ModuleFunctions* (*)();

// Which build a table comes from: the project's version and the compiler that built
// it (set by the build).
inline constexpr char kModuleBuild[] = MPEG2EXPORT_BUILD;

}  // namespace mpeg2export
