// The manual page's prose, in roff, section by section; everything else on the page
// (synopsis, commands, options, properties, targets, examples) is written from the
// program's tables by ManPage.cpp.
#pragma once

#include <string_view>

namespace mpeg2settings::manpage {

struct ProseSection {
  std::string_view kind;  // "SH" or "SS"
  std::string_view heading;
  std::string_view roff;
};

// DESCRIPTION (after the synopsis) and "Keys and values" (after the options).
// kOpening[0]: after SYNOPSIS; kOpening[1]: after OPTIONS. kReference: after TARGETS.
// kClosing: after EXAMPLES.
inline constexpr ProseSection kOpening[] = {
    {"SH", "DESCRIPTION",
     R"roff(.B mpeg2-settings
is a host for the MPEG-2 video settings plug-in, as a command-line program.
It loads the plug-in with
.BR dlopen (3),
resolves
.B CreateMPEGVideoCodec
by name, creates the codec object with its own services manager, change registry
and the stand-in encoder table, and sets it up without a preset.
Then, in this order, it imports the preset given with
.BR \-\-preset ,
applies every
.B \-\-set
as a user edit (through the notifying setter of the property in
the plug-in's vault, so the plug-in's rules run), and runs the command.
The edits go in the order in which the properties depend on each other, and in the
order given among the others (see
.BR \-\-set ;
.B \-\-in\-order
keeps the order given).
.PP
Everything the plug-in publishes is printed so that a person can read it like a
host's settings panel, or, with
.BR \-\-json ,
so that a script can parse it.
)roff"},
    {"SS", "Keys and values",
     R"roff(.I KEY
is a property identifier
.RB ( 32 ),
its constant name
.RB ( kPropTVStandard )
or its English name
.RB ( "TV Standard" ).
.PP
.I VALUE
is, for a choice list, a choice's label (in any letter case) or its ID (for Frame
Rate the label, such as
.B 25
or
.BR 29.97 ,
is tried first); for a number, a number inside the property's current range; for a
switch, and for a choice list whose choices are Yes and No,
.BR on ,
.BR off ,
.BR yes ,
.BR no ,
.BR true ,
.BR false ,
.B 1
or
.BR 0 .
Keys and labels are also matched with spaces, dashes and underscores alike
.RB ( tv\-standard ,
.BR TV_STANDARD ),
and a mistyped one gets the nearest suggested.
Values are also taken as people write them, where that is unambiguous:
a bitrate with its unit or a multiple
.RB ( 6M ,
.BR 6000k ,
.BR "6 Mbps" ,
.BR 6Mbit/s ,
.BR "4500000 bps" ,
.BR "1 MB/s" ,
which is 8 Mbit/s: a byte is 8 bits,
.B k
and
.B M
are decimal,
.B Ki
and
.B Mi
binary), or a bare number a thousand times above the range in bit/s;
the VBV buffer as a size
.RB ( "224 KB" ,
.BR "1835008 bits" ,
.BR "112 × 2 KB" ;
KB is binary there, like the 2 KB unit);
a unit of another kind, or one the tool does not know, is refused with the units
the property takes;
a frame rate as a ratio, a number or a name
.RB ( 30000/1001 ,
.BR 29.97 ,
.B ntsc\-film
(23.976),
.B film
(24),
.B pal
(25),
.B ntsc
(29.97),
.B pal\-hd
(50),
.B ntsc\-hd
(59.94), with or without
.BR fps );
the pixel aspect ratio as the picture's
.BR 4:3 ,
.BR 16:9 ,
.B 2.21:1
or
.BR square ;
the TV standard as
.B pal
or
.BR ntsc ;
sizes with
.B pixels
or
.BR px .
A value that is not allowed is refused with what is.
)roff"},
};

inline constexpr ProseSection kReference[] = {
    {"SH", "JSON OUTPUT",
     R"roff(Field names are fixed; later versions may add fields.
Result codes are strings of the form
.BR \(dq0x%08x\(dq .
.TP
.B show
.nf
{"schema": 2,
 "properties": [{"id", "parent", "key", "name", "description", "class",
                 "value", "choices", "min", "max", "flags",
                 "applies", "reason", "default", "unit", "type",
                 "depends", "refreshes"}, ...]}
.fi
in vault order; docs/show.schema.json in the source tree is its JSON Schema.
.B schema
is the version of this object: it goes up when a field changes meaning or goes, not
when one is added.
.B applies
is whether the property applies now (its flag word);
.B reason
says why not
.RB ( "\(dqapplies only when Bitrate Encoding is CBR\(dq" ),
or is null when it applies;
.B default
is the value after a fresh setup;
.B unit
is the unit of
.BR value ,
.BR min " and " max
.RB ( \(dqMbit/s\(dq ,
.BR \(dqfps\(dq ,
.BR \(dqpixels\(dq ,
.BR "\(dq\(mu 2 KB\(dq" ,
.BR \(dq%\(dq ,
.BR \(dqframes\(dq )
or null;
.B type
is the type of the value:
.BR integer ,
.BR number ,
.BR boolean ,
.B choice
(one of
.BR choices ),
or null for a group;
.B depends
and
.B refreshes
are the identifiers whose edit refreshes this property and those an edit of it
refreshes. For example (one property):
.RS
.nf
{"id": 30, "parent": 53, "key": "kPropBitrate", "name": "Bitrate [Mbps]",
 "description": "...", "class": "float", "value": 6, "min": 0.192, "max": 15,
 "flags": 8, "applies": false,
 "reason": "applies only when Bitrate Encoding is CBR", "default": 6,
 "unit": "Mbit/s", "type": "number", "depends": [315, 316, 86],
 "refreshes": [408]}
.fi
.RE
.IP
.B class
is one of
.BR group ,
.BR enum ,
.BR enumlong ,
.BR long ,
.BR float ,
.BR bool .
.B choices
is a list of
.B {"id", "label"}
for
.B enum
and a list of numbers for
.BR enumlong .
Fields that do not apply to a class are absent.
A 64-bit choice ID is a JSON integer.
.TP
.B record
.nf
{"size": 877, "passCount", "flag",
 "bytes": "<1754 lowercase hex digits>",
 "fields": {"<field name>": value, ...}}
.fi
with the record's own field names
.RB ( horizontalSize ,
.BR verticalSize ,
\&...);
.B distanceTable
is 7 arrays of 4 numbers.
.TP
.B describe
.nf
{"schema": 2, "property": {...}}
.fi
with the property as in
.BR show .
.TP
.B set
.nf
{"edits": [{"id", "value", "result", "changed": [{"id", ...}, ...],
            "recordChanged": [...], "warning"}, ...]}
.fi
.B warning
is what made the edit have no effect (see
.BR \-\-strict ),
or null.
.TP
.B errors
Under
.B \-\-json
a failure is one JSON object on one line of standard error,
.nf
{"error": "bad-value", "message": "property 315 (Profile): value 3 is not one of ..."}
.fi
where
.B error
is a stable code:
.B usage
(an unknown command or option, a missing operand),
.B unknown\-key
(a key that names no property),
.B bad\-value
(a value the property does not take),
.B bad\-file
(a preset, translation table, module or output file that cannot be read, written or
used),
.B no\-effect
(an edit without effect under
.BR \-\-strict ),
.B plugin\-failure
(the plug-in returned a failure code), or
.B internal .
A warning is one object too:
.BR "{\(dqwarning\(dq: \(dqno\-effect\(dq, \(dqmessage\(dq: ...}" .
.TP
.B preview
.nf
{"id", "value", "result",
 "modified": [{"id", "change", "value"}, ...],
 "recordUnchanged": true|false}
.fi
with the modified properties in the order the plug-in reported them.
.B change
is the change kind: 1 refreshed (applicability as it was), 2 became applicable,
4 stopped applying.
)roff"},
    {"SH", "PRESET FILES",
     R"roff(A preset is a JSON file:
.PP
.nf
{"format": "mpeg2-settings-preset", "version": 1,
 "properties": [{"id": 32, "class": "enum", "value": 1}, ...]}
.fi
.PP
.B class
is named as in
.BR "show \-\-json" .
Enum values are choice IDs; enumlong and long values unsigned 32-bit numbers; float
values numbers; bool values
.B true
or
.BR false .
Identifiers that the plug-in does not create are accepted and handed over with their
class (the plug-in reads, for example, 27, 31, 240, 241, 323, 409 and 416).
A file that does not parse, has anything after the JSON value (a NUL byte and more),
nests deeper than 32 levels, is larger than 1 MiB, gives a key twice in one object,
has another format or version, lists an identifier twice, names an unknown class, or
holds a value of the wrong type is refused before the plug-in sees it, with exit
status 2.
A message shows at most 64 bytes of a bad value, followed by its length in bytes.
)roff"},
    {"SH", "FILES WRITTEN",
     R"roff(.BR save ,
.B record \-\-out
and
.B export
treat the name they are given the same way.
.TP
.B \-
Standard output; so is a name for the file that standard output already is, such as
.BR /dev/stdout .
.TP
A regular file, or a name that does not exist yet
Written to a temporary file in the target's folder, flushed to disk, given the old
file's permission bits and owner (a new file gets 0666 less the umask), renamed over
the target, and the folder flushed: a crash, a kill or a full disk leaves the old
file or the new one, never a torn one.
.TP
A symbolic link
Followed: the file it points to is replaced, and the link stays a link.
.TP
A device, a FIFO, anything else that is not a regular file
Written in place, never replaced.
.TP
A folder
Refused.
.PP
A file that exists is replaced only with
.B \-\-force
(or
.BR \-y ),
or when it is of the kind the command itself writes:
.B save
replaces a preset file (a JSON document the tool reads as a preset) and
.B record \-\-out
a record of 877 bytes; nothing replaces a stream with a preset or a preset with a
stream. Otherwise, when standard input is a terminal, the tool asks
.RB ( "overwrite x.mpg? [y/N]" );
when it is not, the write is refused (exit 2) naming
.BR \-\-force .
.PP
A file or folder that its mode bits do not let the user write is refused (exit 2)
unless
.B \-\-force
is given; for root, whom the system lets through, that is a file or folder with no
write bit at all.
The temporary file is named
.BI . NAME .mpeg2-settings-tmp. PID .XXXXXX
and is removed on every way out; on SIGINT, SIGTERM, SIGHUP or SIGPIPE the program
removes it and dies of that signal (a shell reports 130, 143, ...).
One left behind by a process that no longer runs (after SIGKILL or a power cut) is
removed by the next write of the same
.IR NAME .
)roff"},
    {"SH", "EXIT STATUS",
     R"roff(.TP
.B 0
Success.
.TP
.B 1
The plug-in, or a host call, returned a failure code; or
.B validate
or
.B export \-\-verify
found a failure.
.TP
.B 2
Bad usage or input: an unknown command or option, a file that cannot be read or does
not parse or is over its size limit, a file that cannot be written (a folder, a
read-only file without
.BR \-\-force ,
a missing folder, a full disk), an export name without
.B .m2v
or
.BR .mpg ,
an unknown key, a value that is not a choice or is out of range, a plug-in that
cannot be loaded, or, under
.BR \-\-strict ,
an edit that has no effect.
.PP
Every failure is one line on standard error naming what was wrong and what was
expected, for example:
.PP
.nf
preset.json: property 315 (Profile): value 3 is not one of 1 (High), 4 (Main),
5 (Simple), 7 (4:2:2)
.fi
)roff"},
};

inline constexpr ProseSection kClosing[] = {
    {"SH", "FILES",
     R"roff(.TP
.I lib/libmpeg2videocodec.so
The plug-in loaded by default, relative to the installation prefix.
)roff"},
    {"SH", "SEE ALSO",
     R"roff(The integration guide,
.IR integrating.md ,
installed with the project's documentation, describes the calls a host makes.
)roff"},
};

}  // namespace mpeg2settings::manpage
