# Turns one string table file into a C++ source that holds its bytes.
#   cmake -DINPUT=en.txt -DOUTPUT=StringData_en.cpp -DSYMBOL=en -P Embed.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Keep the generated lines short.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.
#include <cstddef>

namespace talmik7::resource_data {
extern const unsigned char kStrings_${SYMBOL}[] = {
${bytes}0x00};
extern const std::size_t kStrings_${SYMBOL}_size = ${size};
}  // namespace talmik7::resource_data
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
