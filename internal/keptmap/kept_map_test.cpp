/*
 * Runs the open, map and read cycle of a kept file mapping against real files in a temporary
 * directory. One test takes a single mapping through a chain of changes to its file and checks
 * after each whether it was kept or made anew. The other makes open fail and looks for the mapping
 * in /proc/self/maps, which needs Linux.
 */
#include "internal/keptmap/kept_map.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

#include "internal/testdir/testdir.h"

namespace tulvo::keptmap {
namespace {

// Rewrites an existing file in place, so its inode stays; a new inode under the name takes a
// rename.
void write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string mapped(const KeptMap& m) {
  return std::string(reinterpret_cast<const char*>(m.bytes()), m.length());
}

// The kept mapping is one of the file the name leads to now, at its length
// now, whatever happened to it between two requests.
TEST(KeptMap, KeepsTheMappingOnlyWhileTheNameLeadsToTheSameFileAtTheSameLength) {
  testdir::TempDir dir("keptmap");
  const std::string path = dir / "shared";
  write(path, "abcdefgh");
  KeptMap m;
  ASSERT_EQ(m.open(path), 0);
  ASSERT_EQ(m.map(), 0);
  EXPECT_TRUE(m.fresh());
  const unsigned char* kept = m.bytes();

  // The steps run in order on one file, each starting from what the last one left: ABCD over
  // abcdefgh gives ABCDefgh, and cutting that to 2 bytes and growing it to 8 gives AB and six
  // zeros.
  struct Step {
    const char* name;
    void (*change)(const std::string& path, const std::string& other);
    std::string bytes;
    bool fresh;
  } steps[] = {
      {"untouched", [](const std::string&, const std::string&) {}, "abcdefgh", false},
      {"written in place",
       [](const std::string& p, const std::string&) {
         std::FILE* f = std::fopen(p.c_str(), "r+");
         std::fputs("ABCD", f);
         std::fclose(f);
       },
       "ABCDefgh", false},
      {"shortened and grown back to its length",
       [](const std::string& p, const std::string&) {
         ASSERT_EQ(::truncate(p.c_str(), 2), 0);
         ASSERT_EQ(::truncate(p.c_str(), 8), 0);
       },
       std::string("AB\0\0\0\0\0\0", 8), false},
      {"replaced by another of the same length",
       [](const std::string& p, const std::string& o) {
         // The old file still exists while this one is written, so the two have different inodes,
         // and equal length alone doesn't keep the mapping.
         write(o, "12345678");
         ASSERT_EQ(std::rename(o.c_str(), p.c_str()), 0);
       },
       "12345678", true},
      {"grown",
       [](const std::string& p, const std::string&) {
         std::ofstream(p, std::ios::binary | std::ios::app) << "9";
       },
       "123456789", true},
      {"shortened",
       [](const std::string& p, const std::string&) { ASSERT_EQ(::truncate(p.c_str(), 3), 0); },
       "123", true},
      {"emptied",
       [](const std::string& p, const std::string&) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); }, "",
       true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.change(path, dir / "other");
    ASSERT_EQ(m.open(path), 0);
    ASSERT_EQ(m.map(), 0);
    EXPECT_EQ(m.fresh(), s.fresh);
    // The address is compared only for a kept mapping: a new one may land where the old one was,
    // so a different address can't be demanded.
    if (!s.fresh) {
      EXPECT_EQ(m.bytes(), kept);
    }
    EXPECT_EQ(mapped(m), s.bytes);
    kept = m.bytes();
  }
  EXPECT_EQ(m.bytes(), nullptr) << "an empty file maps to no bytes";
}

// After an unlink the kernel still lists the path, with a mark behind it, so this also finds a
// mapping of a deleted file.
bool inMaps(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find(path) != std::string::npos) return true;
  return false;
}

TEST(KeptMap, AFileThatWontOpenIsTheSystemsErrorAndTheKeptMappingGoes) {
  testdir::TempDir dir("keptmap");
  const std::string path = dir / "shared";
  write(path, "abcd");
  KeptMap m;
  ASSERT_EQ(m.open(path), 0);
  ASSERT_EQ(m.map(), 0);
  ASSERT_TRUE(inMaps(path));
  ASSERT_EQ(::unlink(path.c_str()), 0);
  EXPECT_EQ(m.open(path), ENOENT);
  EXPECT_FALSE(inMaps(path)) << "a deleted file is not held on to";
  // A directory can't be opened for writing, hence EISDIR.
  EXPECT_EQ(m.open(dir.path), EISDIR);
  // A file back under the name is mapped anew.
  write(path, "abcd");
  ASSERT_EQ(m.open(path), 0);
  ASSERT_EQ(m.map(), 0);
  EXPECT_TRUE(m.fresh());
  EXPECT_EQ(mapped(m), "abcd");
}

}  // namespace
}  // namespace tulvo::keptmap
