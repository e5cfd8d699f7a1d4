# Writes a C++ source that holds files' bytes, for programs that carry
# their own data. Run as a script:
#   cmake -DOUT=<file.cpp> -DHEADER=<include> -DNAMESPACE=<ns> -DFUNCTION=<name>
#         -DFILES=<a;b;...> [-DROOT=<folder>] -P cmake/embed.cmake
# The source defines `std::span<const EmbeddedFile> <FUNCTION>()` in the
# namespace, one entry per file named by its base name (by its path under
# ROOT when given), in the order given; the header declares it and
# EmbeddedFile {name, bytes}.
set(body "// Made by cmake/embed.cmake at build time.\n#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\n\nnamespace {\n\n")
set(entries "")
set(index 0)
foreach(file IN LISTS FILES)
  if(ROOT)
    file(RELATIVE_PATH name ${ROOT} ${file})
  else()
    get_filename_component(name ${file} NAME)
  endif()
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  # Byte escapes in string literals of 32 bytes a line: the compiler reads
  # them far faster than a list of numbers.
  string(REPEAT "." 64 line)
  string(REGEX REPLACE "(${line})" "\\1|" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" hex "${hex}")
  string(REPLACE "|" "\"\n\"" lines "\"${hex}\"")
  string(APPEND body "const char file${index}[] =\n${lines};\n\n")
  string(APPEND entries "    {\"${name}\", {file${index}, ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "const EmbeddedFile files[] = {\n${entries}};\n\n}  // namespace\n\n")
string(APPEND body "std::span<const EmbeddedFile> ${FUNCTION}() { return files; }\n\n}  // namespace ${NAMESPACE}\n")
file(WRITE ${OUT}.tmp "${body}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
