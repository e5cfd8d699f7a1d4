// Font files for the font tests: Debian's DejaVu faces, and collections
// made from them with fontTools.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace tulvo::text {

inline const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// Writes a collection of the fonts to out with fontTools; with damaged ≥ 0
// that face's table directory starts with junk, so no parser accepts it.
inline bool MakeCollection(const std::string& out, const std::vector<std::string>& fonts,
                           int damaged = -1) {
  std::string list;
  for (const auto& f : fonts) list += "'" + f + "',";
  const std::string script =
      "import struct, sys\n"
      "from fontTools.ttLib import TTFont, TTCollection\n"
      "c = TTCollection()\n"
      "c.fonts = [TTFont(f) for f in [" +
      list +
      "]]\n"
      "c.save(sys.argv[1])\n"
      "d = " +
      std::to_string(damaged) +
      "\n"
      "if d >= 0:\n"
      "  b = bytearray(open(sys.argv[1], 'rb').read())\n"
      "  at = struct.unpack('>I', b[12 + 4 * d:16 + 4 * d])[0]\n"
      "  b[at:at + 4] = b'\\xde\\xad\\xbe\\xef'\n"
      "  open(sys.argv[1], 'wb').write(b)\n";
  const std::string py = out + ".py";
  FILE* f = std::fopen(py.c_str(), "w");
  if (!f) return false;
  std::fputs(script.c_str(), f);
  std::fclose(f);
  // Debian's python3, which has python3-fonttools.
  return std::system(("/usr/bin/python3 '" + py + "' '" + out + "'").c_str()) == 0;
}

// Writes a copy of the font at in to out whose full name (entry 4) is
// full, in Windows entries only.
inline bool RenameFont(const std::string& in, const std::string& out, const std::string& full) {
  const std::string script =
      "import sys\n"
      "from fontTools.ttLib import TTFont\n"
      "f = TTFont(sys.argv[1])\n"
      "t = f['name']\n"
      "t.names = [n for n in t.names if n.platformID == 3]\n"
      "for n in t.names:\n"
      "  if n.nameID == 4: n.string = sys.argv[3]\n"
      "f.save(sys.argv[2])\n";
  const std::string py = out + ".py";
  FILE* f = std::fopen(py.c_str(), "w");
  if (!f) return false;
  std::fputs(script.c_str(), f);
  std::fclose(f);
  return std::system(
             ("/usr/bin/python3 '" + py + "' '" + in + "' '" + out + "' '" + full + "'").c_str()) ==
         0;
}

}  // namespace tulvo::text
