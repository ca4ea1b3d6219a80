// The JSON objects of export and verify, from the export's typed results, in the
// core like every other command's, so that any front end that encodes or reads a
// stream back prints the same object the command line does. Built only where the
// export is: the results are its types.
#pragma once

#include <string>
#include <vector>

#include "Output.h"
#include "mpeg2export/Export.h"

namespace mpeg2settings {

// A report's verdict per field (carries) and per limit (conforms):
// {"verdict" ("pass" only when both hold), "carries", "conforms", "declared",
// "notChecked" (counted apart, never a pass), "fields", "limits", and "delivery"
// when the settings come from a delivery target}.
OrderedJson VerifyJson(const mpeg2export::VerifyReport& report);

// verify --json: {"stream", "verify"}.
OrderedJson VerifiedStreamJson(const std::string& stream, const mpeg2export::VerifyReport& report);

// export --json: {"output", "input" (null without one), "frames", "bytes",
// "duration", "wallSeconds", "threads", "segments", "encodedAgain", "notCarried"
// (the rows of `carriage` the encoder cannot carry), and "verify" when `verified`
// is given}.
OrderedJson ExportJson(const mpeg2export::ExportRequest& request,
                       const mpeg2export::ExportResult& written,
                       const std::vector<mpeg2export::FieldCarriage>& carriage,
                       const mpeg2export::VerifyReport* verified);

}  // namespace mpeg2settings
