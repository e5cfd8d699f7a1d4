// Test helpers for the JSON form of records: read-then-write, and a check
// of written JSON by an independent reader (python3) against the records'
// own field tables.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "internal/jsonform/record.h"
#include "internal/jsonform/schema.h"
#include "internal/testdir/testdir.h"

namespace tulvo::engine::testing {

// Reads text as a T and writes it back; a read error comes back as
// "error: <message>" so it shows in the failed comparison.
template <class T>
std::string RoundTrip(std::string_view text) {
  T v;
  auto st = jsonform::fromJSON(text, v);
  if (!st.ok()) return "error: " + st.error().message();
  return jsonform::toJSON(v);
}

// One written record for the independent reader: its record name and JSON.
struct Written {
  std::string record;
  std::string json;
};

// Runs testdata/record_order.py over the records, against the schema of
// Roots and what they hold, in a fresh temp folder; returns its exit code
// and what it printed.
template <jsonform::Record... Roots>
std::pair<int, std::string> PlainReaderFaults(const std::vector<Written>& written) {
  const testdir::TempDir dir("tulvo-records");
  const std::string schema = dir / "schema.json";
  const std::string file = dir / "records.txt";
  {
    std::ofstream(schema, std::ios::binary) << jsonform::toJSON(jsonform::schemaOf<Roots...>());
    std::ofstream out(file, std::ios::binary);
    for (const Written& w : written) out << w.record << '\t' << w.json << '\n';
  }
  const std::string cmd = std::string("python3 ") + TULVO_SOURCE_DIR +
                          "/internal/engine/testdata/record_order.py " + schema + " " + file +
                          " 2>&1";
  std::string printed;
  int rc = -1;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) printed.append(buf, n);
    rc = pclose(p);
  }
  return {rc, printed};
}

}  // namespace tulvo::engine::testing
