/*
 * Runs the release functions on manifests built in memory and on packages signed with the minisign
 * program, which must therefore be installed. The manifest tests start from one that is accepted
 * and change its top-level members, so a refusal comes from the change. The package tests put a
 * fresh signature into such a release and pass it to CheckPackage. Error texts are compared whole
 * or by their beginning, so rewording one in the code means changing it here.
 */
#include "shell/update/release.h"

#include <gtest/gtest.h>

#include "shell/update/minisign.h"
#include "shell/update/signing_test.h"

namespace tulvo::shell {
namespace {

using nlohmann::json;

// ReadManifest takes the signature as text and does not decode it; that happens in CheckPackage.
const std::string kSig = "c2ln";

// Members in `extra` replace whole top-level members and are not merged into them: a new
// `platforms` drops the Linux entry, and `name` lands beside the existing `version`.
json manifest(json extra) {
  json m = {{"version", "0.1.131"},
            {"platforms", {{"linux-x86_64", {{"url", "https://u.test/p.tar.gz"}, {"signature", kSig}}}}}};
  m.update(extra);
  return m;
}

TEST(Release, AddressIsFilledForThisBuild) {
  EXPECT_EQ(FillAddress("https://u.test/download/update/{{target}}-{{arch}}.json", "0.1.130"),
            "https://u.test/download/update/linux-x86_64.json");
  // Both brace forms in one address, and a plus that must arrive escaped.
  EXPECT_EQ(FillAddress("https://u.test/%7B%7Btarget%7D%7D?v={{current_version}}&k={{bundle_type}}",
                        "1.0.0+abc"),
            "https://u.test/linux?v=1.0.0%2Babc&k=unknown");
}

// The running version is 0.1.130 throughout. 0.1.131-beta.1 is above it, but 0.1.130-beta.1 is
// below, since a pre-release comes before its release.
TEST(Release, NewerFollowsVersionPrecedence) {
  struct Case {
    const char* version;
    bool newer;
  } cases[] = {{"v0.1.131", true},      {"0.1.130", false},       {"0.1.131-beta.1", true},
               {"0.1.130-beta.1", false}, {"0.1.129", false},     {"0.2.0", true},
               {"vv1.0.0", true}};
  for (auto c : cases) {
    auto r = ReadManifest(manifest({{"version", c.version}}), "0.1.130");
    ASSERT_TRUE(r) << c.version << ": " << r.error().message();
    EXPECT_EQ(Newer(*r), c.newer) << c.version;
  }
  // The stored version is the parser's text, without the v.
  EXPECT_EQ(ReadManifest(manifest({{"version", "v0.1.131"}}), "0.1.130")->version, "0.1.131");
  // Pre-releases compare identifier by identifier, numbers as numbers.
  for (auto [lo, hi] : {std::pair{"1.0.0-alpha", "1.0.0-alpha.1"}, {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
                        {"1.0.0-beta.2", "1.0.0-beta.11"}, {"1.0.0-rc.1", "1.0.0"}})
    EXPECT_LT(*ParseSemVer(lo), *ParseSemVer(hi)) << lo << " < " << hi;
}

TEST(Release, ManifestsThatDoNotFitAreRefusedWhole) {
  struct Case {
    json extra;
    // The beginning of the message; the `pub_date` one goes on with the refused value.
    std::string text;
  } cases[] = {
      {{{"name", "0.1.131"}}, "duplicate field `version`"},
      {{{"pub_date", "yesterday"}}, "invalid value for `pub_date`: "},
      {{{"platforms", {{"linux-x86_64", {{"url", "https://u.test/p"}, {"signature", kSig}}},
                       {"windows-x86_64", {{"url", "https://u.test/w"}}}}}},
       "missing field `signature`"},
      {{{"platforms", {{"darwin-aarch64", {{"url", "https://u.test/p"}, {"signature", kSig}}}}}},
       "None of the fallback platforms `[\"linux-x86_64\"]` were found in the response `platforms` object"},
      {{{"platforms", nullptr}, {"url", "https://u.test/flat"}},
       "the `signature` field was not set on the updater response"},
      {{{"platforms", nullptr}, {"signature", kSig}},
       "the `url` field was not set on the updater response"},
  };
  for (const auto& c : cases) {
    auto r = ReadManifest(manifest(c.extra), "0.1.130");
    ASSERT_FALSE(r) << c.extra.dump();
    EXPECT_TRUE(r.error().message().starts_with(c.text)) << r.error().message();
  }
  // Built without the helper, which would supply a version.
  auto noVersion = ReadManifest(json{{"url", "https://u.test/p"}}, "0.1.130");
  EXPECT_NE(noVersion.error().message().find("`version`"), std::string::npos);
  // The flat form, without `platforms`; null notes count as absent.
  auto flat = ReadManifest(json{{"version", "0.1.131"}, {"url", "https://u.test/flat"},
                                {"signature", kSig}, {"pub_date", "2026-12-20T00:32:44Z"}, {"notes", nullptr}},
                           "0.1.130");
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->url, "https://u.test/flat");
  EXPECT_FALSE(flat->notes);
  EXPECT_EQ(flat->date, "2026-12-20T00:32:44Z");
}

class PackageCheck : public ::testing::Test {
 protected:
  // Announces 0.1.131, the version the signed comments are measured against.
  Release release(const std::string& signature) {
    Release r = *ReadManifest(manifest(json::object()), "0.1.130");
    r.signature = signature;
    return r;
  }
  // The fixture is built anew for each test, so each gets two new key pairs; `other` plays the
  // foreign signer.
  SigningKey key, other;
  // The length is given because the text holds a zero byte: 13 characters, three bytes and the
  // literal's closing zero make 17.
  const std::string package = std::string("package bytes\0\x01\xff", 17);
};

TEST_F(PackageCheck, GoodSignaturesOfBothKindsPass) {
  for (bool legacy : {false, true}) {
    // A version with a v, no version at all, and the plain version must pass alike.
    for (const char* trusted : {"file:p.tar.gz\tversion:v0.1.131", "file:p.tar.gz", "version:0.1.131"}) {
      auto st = CheckPackage(package, release(key.Sign(package, trusted, legacy)), key.Pubkey());
      EXPECT_TRUE(st) << trusted << (legacy ? " legacy: " : ": ") << (st ? "" : st.error().message());
    }
  }
}

TEST_F(PackageCheck, EachFaultGivesItsText) {
  std::string changed = package;
  // Flips one bit, turning k into j, so the length stays the same.
  changed[3] ^= 1;
  struct Case {
    std::string pkg, sig, pubkey, text;
  } cases[] = {
      {package, other.Sign(package, "version:0.1.131"), key.Pubkey(),
       "The signature was created with a different key than the one provided"},
      {changed, key.Sign(package, "version:0.1.131"), key.Pubkey(), "The signature verification failed"},
      {changed, key.Sign(package, "version:0.1.131", true), key.Pubkey(), "The signature verification failed"},
      {package, key.Sign(package, "file:p\tversion:0.1.132"), key.Pubkey(),
       "The update was signed for version 0.1.132 but the update endpoint announced version 0.1.131. "
       "The endpoint response may have been tampered with to force installing a different release."},
      {package, Base64("untrusted comment: x\nnot a signature\n"), key.Pubkey(),
       "Invalid encoding in minisign data"},
      {package, key.Sign(package, "v"), "bm90IGEga2V5", "Invalid encoding in minisign data"},
  };
  // In the last case the signature is good, so the error comes from the public key's text.
  for (const auto& c : cases) {
    auto st = CheckPackage(c.pkg, release(c.sig), c.pubkey);
    ASSERT_FALSE(st) << c.text;
    EXPECT_EQ(st.error().message(), c.text);
  }
  // A changed trusted comment breaks the global signature.
  std::string sig = *DecodeBase64(key.Sign(package, "version:0.1.131"));
  // The replacement is as long as the original and the package is unchanged, so the comment is the
  // one difference.
  sig.replace(sig.find("0.1.131"), 7, "0.1.130");
  EXPECT_EQ(CheckPackage(package, release(Base64(sig)), key.Pubkey()).error().message(),
            "The signature verification failed");
  // Valid base64, but the decoded bytes are not UTF-8.
  EXPECT_NE(CheckPackage(package, release(Base64("\xff\xfe")), key.Pubkey())
                .error().message().find("could not be decoded"), std::string::npos);
  // Characters outside the base64 alphabet fail earlier, at the decoding.
  EXPECT_FALSE(CheckPackage(package, release("not base64!"), key.Pubkey()));
}

}  // namespace
}  // namespace tulvo::shell
