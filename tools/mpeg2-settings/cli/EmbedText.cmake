# Writes OUT, a C++ source defining `std::string_view FUNCTION()` (a qualified name)
# that gives the bytes of the text file IN, included by HEADER. Run at build time:
#   cmake -DIN=... -DOUT=... -DHEADER=... -DFUNCTION=... -P EmbedText.cmake
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
get_filename_component(name "${IN}" NAME)
file(WRITE "${OUT}.tmp" "// Generated from ${name}; do not edit.\n#include \"${HEADER}\"\n\nnamespace {\nconst char kText[] = {${bytes}'\\0'};\n}  // namespace\n\nstd::string_view ${FUNCTION}() { return {kText, ${size}}; }\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
