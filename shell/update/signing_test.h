// A minisign key pair made by the minisign program, for tests that sign
// packages as the release process does.
#pragma once

#include <sodium.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "internal/testdir/testdir.h"

namespace tulvo::shell {

inline std::string Base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

class SigningKey {
 public:
  SigningKey() {
    run("minisign -G -W -f -p " + dir_ / "k.pub" + " -s " + dir_ / "k.sec" + " >/dev/null");
  }
  // Base64 of the public key file, as the settings hold it.
  std::string Pubkey() const { return Base64(read(dir_ / "k.pub")); }
  // Base64 of the signature file of the bytes.
  std::string Sign(const std::string& bytes, const std::string& trusted, bool legacy = false) const {
    std::ofstream(dir_ / "p", std::ios::binary) << bytes;
    run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + dir_ / "k.sec" + " -m " +
        dir_ / "p" + " -x " + dir_ / "p.sig" + " -t '" + trusted + "' >/dev/null");
    return Base64(read(dir_ / "p.sig"));
  }
  std::string Dir() const { return dir_.path; }

 private:
  static void run(const std::string& cmd) {
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("failed: " + cmd);
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  testdir::TempDir dir_{"tulvo-minisign"};
};

}  // namespace tulvo::shell
