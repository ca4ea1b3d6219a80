// Translatable texts: the plug-in's lookup strings (from the property declarations
// and choice tables) and the tool's own words, each a "$$$/...=English" lookup
// string whose key is the part before '='.
//
// A --strings table translates both. A key that is in neither list is warned about,
// naming the nearest key that exists; a key that is not translated stays English.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace mpeg2settings {

// The key of a lookup string, the part before '=' (its English text is
// EnglishText, beside the model).
std::string_view KeyOf(std::string_view lookup);

#define MPEG2_TOOL_TEXT(suffix) "$$$/Ostra/Tool/Settings/" suffix

// The tool's own words, one lookup string each.
namespace text {
inline constexpr const char* kChoices = MPEG2_TOOL_TEXT("Show_Choices=choices");
inline constexpr const char* kDoesNotApply =
    MPEG2_TOOL_TEXT("Show_DoesNotApply=does not apply now");
inline constexpr const char* kRecordSize = MPEG2_TOOL_TEXT("Record_Size=size");
inline constexpr const char* kRecordBytes = MPEG2_TOOL_TEXT("Record_Bytes=bytes");
inline constexpr const char* kRecordPassCount = MPEG2_TOOL_TEXT("Record_PassCount=passCount");
inline constexpr const char* kRecordFlag = MPEG2_TOOL_TEXT("Record_Flag=flag");
inline constexpr const char* kResult = MPEG2_TOOL_TEXT("Edit_Result=result");
inline constexpr const char* kRecordField = MPEG2_TOOL_TEXT("Edit_RecordField=record");
inline constexpr const char* kPreview = MPEG2_TOOL_TEXT("Preview_Title=preview");
inline constexpr const char* kRecordUnchanged =
    MPEG2_TOOL_TEXT("Preview_RecordUnchanged=record unchanged");
inline constexpr const char* kRecordChanged =
    MPEG2_TOOL_TEXT("Preview_RecordChanged=record CHANGED");
inline constexpr const char* kSaved = MPEG2_TOOL_TEXT("Save_Saved=saved");
inline constexpr const char* kSame = MPEG2_TOOL_TEXT("Diff_Same=no property differs");
inline constexpr const char* kAbsent = MPEG2_TOOL_TEXT("Diff_Absent=(absent)");
inline constexpr const char* kWarning = MPEG2_TOOL_TEXT("Message_Warning=warning");
// The lines of describe.
inline constexpr const char* kName = MPEG2_TOOL_TEXT("Describe_Name=name");
inline constexpr const char* kInEnglish = MPEG2_TOOL_TEXT("Describe_InEnglish=in English");
inline constexpr const char* kKey = MPEG2_TOOL_TEXT("Describe_Key=key");
inline constexpr const char* kIdentifier = MPEG2_TOOL_TEXT("Describe_Identifier=identifier");
inline constexpr const char* kClass = MPEG2_TOOL_TEXT("Describe_Class=class");
inline constexpr const char* kGroup = MPEG2_TOOL_TEXT("Describe_Group=group");
inline constexpr const char* kValue = MPEG2_TOOL_TEXT("Describe_Value=value");
inline constexpr const char* kDefault = MPEG2_TOOL_TEXT("Describe_Default=default");
inline constexpr const char* kRange = MPEG2_TOOL_TEXT("Describe_Range=range");
inline constexpr const char* kUnit = MPEG2_TOOL_TEXT("Describe_Unit=unit");
inline constexpr const char* kAppliesNow = MPEG2_TOOL_TEXT("Describe_AppliesNow=applies now");
inline constexpr const char* kYes = MPEG2_TOOL_TEXT("Describe_Yes=yes");
inline constexpr const char* kNo = MPEG2_TOOL_TEXT("Describe_No=no");
inline constexpr const char* kDependsOn = MPEG2_TOOL_TEXT("Describe_DependsOn=depends on");
inline constexpr const char* kRefreshes = MPEG2_TOOL_TEXT("Describe_Refreshes=refreshes");
inline constexpr const char* kNothing = MPEG2_TOOL_TEXT("Describe_Nothing=nothing");
inline constexpr const char* kDescription = MPEG2_TOOL_TEXT("Describe_Description=description");
inline constexpr const char* kAdvice = MPEG2_TOOL_TEXT("Describe_Advice=advice");
// What a common delivery wants of a property, for describe.
inline constexpr const char* kAdvicePulldown = MPEG2_TOOL_TEXT(
    "Advice_Pulldown=a DVD of 23.976 fps film wants Frame Rate 23.976 with Pulldown 3:2 (a 24p "
    "source going to NTSC), which the plug-in chooses by itself; the disc shows it at 29.97 fps");
// Why a property does not apply: ^1 is a property's name, ^2 its values.
inline constexpr const char* kReasonOnlyWhen =
    MPEG2_TOOL_TEXT("Reason_OnlyWhen=only when ^1 is ^2");
inline constexpr const char* kReasonApplies = MPEG2_TOOL_TEXT("Reason_Applies=applies ^1");
inline constexpr const char* kReasonNever = MPEG2_TOOL_TEXT("Reason_Never=never applies: ^1");
inline constexpr const char* kReasonOr = MPEG2_TOOL_TEXT("Reason_Or=or");
inline constexpr const char* kReasonMarked =
    MPEG2_TOOL_TEXT("Reason_Marked=the plug-in marks it so (flags ^1)");

// Every tool text, for the template and the key check.
inline constexpr const char* kAll[] = {
    kChoices,
    kDoesNotApply,
    kRecordSize,
    kRecordBytes,
    kRecordPassCount,
    kRecordFlag,
    kResult,
    kRecordField,
    kPreview,
    kRecordUnchanged,
    kRecordChanged,
    kSaved,
    kSame,
    kAbsent,
    kWarning,
    kName,
    kInEnglish,
    kKey,
    kIdentifier,
    kClass,
    kGroup,
    kValue,
    kDefault,
    kRange,
    kUnit,
    kAppliesNow,
    kYes,
    kNo,
    kDependsOn,
    kRefreshes,
    kNothing,
    kDescription,
    kReasonOnlyWhen,
    kReasonApplies,
    kReasonNever,
    kReasonOr,
    kReasonMarked,
    kAdvice,
    kAdvicePulldown,
};
}  // namespace text

// The text shown for one of the tool's lookup strings: its translation, or English.
std::string Tr(const char* lookup);
// The same with ^1, ^2 ... replaced by `args` in order.
std::string Tr(const char* lookup, std::initializer_list<std::string_view> args);

struct TranslatableText {
  std::string_view key;
  std::string_view english;
};
// The plug-in's texts in declaration order, then the tool's; each key once.
std::vector<TranslatableText> TranslatableTexts();

// What the core warns of, for a front end to show: a stable code and the message.
struct Warning {
  std::string_view code;
  std::string message;
};

// The warning as one line without its newline: "warning: ..." for people or, under
// --json, one JSON object {"warning": code, "message": ...}.
std::string WarningText(const Warning& warning, bool json);

// Reads the tool's translations from a --strings table (already read as `table`)
// and gives back a warning for each key that exists nowhere. Lines are KEY=TEXT;
// blank lines and '#' lines are skipped (a bad line is the plug-in host's error).
std::vector<Warning> LoadToolStrings(const std::string& path, std::string_view table);

// The nearest of `candidates` to `key` by edit distance (the first of equals).
std::string_view NearestKey(std::string_view key, const std::vector<TranslatableText>& candidates);

}  // namespace mpeg2settings
