// Stands in for the export module on a machine without FFmpeg's libraries: it needs
// a library that the loader cannot find, so opening it fails as the real module's
// opening fails when libavcodec is not installed.
int MissingLibraryFunction();

extern "C" int MPEG2ExportFunctions() { return MissingLibraryFunction(); }
