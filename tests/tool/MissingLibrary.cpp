// The library ExportNeedingLibrary.cpp needs; the tests never put it where the
// loader looks.
int MissingLibraryFunction() { return 0; }
