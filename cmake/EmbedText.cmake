# Turns a file into a C++ string_view constant. Variables: INPUT, OUTPUT, NAMESPACE, SYMBOL,
# and optionally REPLACE_FROM / REPLACE_TO for one build-time text substitution.
set(source "${INPUT}")
if(DEFINED REPLACE_FROM AND NOT REPLACE_FROM STREQUAL "")
  file(READ "${INPUT}" text)
  string(REPLACE "${REPLACE_FROM}" "${REPLACE_TO}" text "${text}")
  set(source "${OUTPUT}.src")
  file(WRITE "${source}" "${text}")
endif()
file(READ "${source}" hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE "${OUTPUT}"
"// Generated from ${INPUT}; do not edit.\n#include <string_view>\nnamespace ${NAMESPACE} {\nnamespace {\nconst char kData[] = {${bytes} 0};\n}\nextern const std::string_view ${SYMBOL};\nconst std::string_view ${SYMBOL}{kData, ${size}};\n}  // namespace ${NAMESPACE}\n")
