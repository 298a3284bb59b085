// Signatures on PDF reports, checked with poppler's pdfsig and pdftotext: one and two
// signatures valid, the last over the whole document, the blocks on page 1, and one changed
// byte found out.
#include "export/pdf_signing.h"
#include "export/pdf_signature_check.h"
#include "export/pdf_export.h"
#include "tests/export/export_fixtures.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

namespace datrel {
namespace {

// Signs a small exported report with a certificate made for the test and reads the signatures back
// two ways, through pdfsig and through CheckPdfSignatures. The fixture writes a fresh unsigned
// report into its own temporary folder before a test starts, and SignPdfFile then changes that one
// file in place, so the steps of a test build on each other and their order matters. Some tests
// change bytes after signing to see that this is noticed. The last test needs no report and takes
// certificates alone through making, saving and loading.
class PdfSigning : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<SigningCertificate> cert = SigningCertificate::CreateSelfSigned("Ada L\xC3\xB6velace", "ada");
    ASSERT_TRUE(cert) << cert.status().text();
    cert_ = *cert;
    pdf_ = (folder_.path() / "report.pdf").string();
    const auto log = test::MakeLog(2, 40);
    PdfExporter exporter;
    const Status written = exporter.write(*log, pdf_);
    ASSERT_TRUE(written) << written.text();
  }
  // The field is named after the meaning, so "Reviewed" gives "Reviewed 1": two meanings can sign
  // one file, and the same meaning twice runs into a name already taken. The time is plain text in
  // the block, fixed so that it can be searched for on the page.
  static PdfSignatureRequest Request(const std::string& meaning) {
    return {meaning + " 1", meaning,
            {"Ada L\xC3\xB6velace (ada)", meaning, "2027-01-05 03:00:00 +01:00 (Europe/Berlin)", "Reason: monthly review"}};
  }
  std::string Pdfsig(int* status = nullptr) const { return test::CommandOutput("pdfsig '" + pdf_ + "' 2>&1", status); }
  // Moves on by one character after a hit, so overlapping hits count as well: "aa" is found twice
  // in "aaa".
  static std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  test::TempFolder folder_;
  SigningCertificate cert_;
  std::string pdf_;
};

TEST_F(PdfSigning, OneAndTwoSignaturesHoldAndTheLastCoversTheWholeDocument) {
  ASSERT_TRUE(SignPdfFile(pdf_, cert_, Request("Reviewed")));
  std::string out = Pdfsig();
  EXPECT_EQ(Count(out, "Signature Validation: Signature is Valid."), 1u) << out;
  EXPECT_NE(out.find("Signature Field Name: Reviewed 1"), std::string::npos) << out;
  EXPECT_NE(out.find("Signer Certificate Common Name: Ada L\xC3\xB6velace"), std::string::npos) << out;
  EXPECT_NE(out.find("Signing Hash Algorithm: SHA-256"), std::string::npos) << out;
  EXPECT_NE(out.find("Signature Type: adbe.pkcs7.detached"), std::string::npos) << out;
  // The capital T matters: for a signature with content after it pdfsig prints "Not total document
  // signed", whose small t does not match here.
  EXPECT_NE(out.find("Total document signed"), std::string::npos) << out;

  ASSERT_TRUE(SignPdfFile(pdf_, cert_, Request("Approved")));
  out = Pdfsig();
  EXPECT_EQ(Count(out, "Signature Validation: Signature is Valid."), 2u) << out;
  // The first covers the document as it was; the second, made after, all of it.
  const std::size_t second = out.find("Signature #2");
  ASSERT_NE(second, std::string::npos) << out;
  // What stands before the heading of signature 2 belongs to the first one, so the cut keeps one
  // signature's lines from answering for the other.
  EXPECT_NE(out.substr(0, second).find("Not total document signed"), std::string::npos) << out;
  EXPECT_NE(out.substr(second).find("Total document signed"), std::string::npos) << out;

  const std::vector<std::string> page = test::PageLines(pdf_, 1);
  std::string text;
  for (const std::string& line : page) text += line + "\n";
  EXPECT_EQ(Count(text, "Ada L\xC3\xB6velace (ada)"), 2u) << text;
  EXPECT_NE(text.find("Reviewed"), std::string::npos) << text;
  EXPECT_NE(text.find("Approved"), std::string::npos) << text;
  EXPECT_EQ(Count(text, "2027-01-05 03:00:00 +01:00 (Europe/Berlin)"), 2u) << text;
  // Page 2 has no block.
  for (const std::string& line : test::PageLines(pdf_, 2)) EXPECT_EQ(line.find("Ada"), std::string::npos) << line;
}

TEST_F(PdfSigning, OneChangedByteMakesTheSignatureInvalid) {
  ASSERT_TRUE(SignPdfFile(pdf_, cert_, Request("Reviewed")));
  std::vector<std::uint8_t> bytes = test::ReadBytes(pdf_);
  // A byte of the report's own content, halfway into the first signed range [0, n).
  const std::string text(bytes.begin(), bytes.end());
  const std::size_t range = text.find("/ByteRange");
  ASSERT_NE(range, std::string::npos);
  // The range opens with its start, 0, then the length of the first signed part. Searching for a
  // digit from 1 to 9 skips that zero and the blanks: in "[0 840 ..." the number read is 840, and
  // the byte changed below is 420.
  const std::size_t first = std::stoul(text.substr(text.find_first_of("123456789", text.find('[', range) + 2)));
  // Flipping the lowest bit is sure to change the byte and keeps the file's length, so offsets in
  // the file stay right and only the signed content differs.
  bytes[first / 2] ^= 0x01;
  std::ofstream(pdf_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
  const std::string out = Pdfsig();
  EXPECT_EQ(out.find("Signature is Valid."), std::string::npos) << out;
  // Without this line a pdfsig that could not read the file at all would pass the expectation
  // above.
  EXPECT_NE(out.find("Signature Validation:"), std::string::npos) << out;
}

// Our own check says what pdfsig says, signature by signature.
TEST_F(PdfSigning, TheCheckAgreesWithPdfsig) {
  // A failed check is recorded and returned as an empty list, so the ASSERT_EQ on the size stops
  // the test before two[0] is read. ASSERT_TRUE cannot be used inside, because it returns without
  // a value.
  const auto checks = [&] {
    Result<std::vector<PdfSignatureCheck>> r = CheckPdfSignatures(pdf_);
    EXPECT_TRUE(r) << r.status().text();
    return r ? *r : std::vector<PdfSignatureCheck>{};
  };
  EXPECT_TRUE(checks().empty());
  ASSERT_TRUE(SignPdfFile(pdf_, cert_, Request("Reviewed")));
  ASSERT_TRUE(SignPdfFile(pdf_, cert_, Request("Approved")));
  std::vector<PdfSignatureCheck> two = checks();
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].field, "Reviewed 1");
  EXPECT_EQ(two[1].field, "Approved 1");
  EXPECT_EQ(two[1].reason, "Approved");
  for (const PdfSignatureCheck& c : two) {
    EXPECT_TRUE(c.valid) << c.problem;
    EXPECT_EQ(c.signer, "Ada L\xC3\xB6velace");
    // Ten characters of date, eight of time, six of offset and two blanks make 26.
    EXPECT_EQ(c.time.size(), 26u) << c.time;  // "2027-01-05 03:00:00 +01:00"
  }
  EXPECT_FALSE(two[0].wholeDocument);
  EXPECT_TRUE(two[1].wholeDocument);
  EXPECT_EQ(Count(Pdfsig(), "Signature is Valid."), 2u);

  // A byte appended after the last signature: both still hold, neither covers the file.
  std::ofstream(pdf_, std::ios::app | std::ios::binary) << "\n";
  two = checks();
  ASSERT_EQ(two.size(), 2u);
  EXPECT_TRUE(two[1].valid);
  EXPECT_FALSE(two[1].wholeDocument);
  const std::string out = Pdfsig();
  EXPECT_EQ(Count(out, "Signature is Valid."), 2u) << out;
  EXPECT_EQ(Count(out, "Not total document signed"), 2u) << out;

  // A changed byte inside what the first signature covers: both fail, as pdfsig says.
  std::vector<std::uint8_t> bytes = test::ReadBytes(pdf_);
  // The second signature covers the first one's bytes too, so a change at offset 200 breaks both.
  bytes[200] ^= 0x01;
  std::ofstream(pdf_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
  two = checks();
  ASSERT_EQ(two.size(), 2u);
  EXPECT_FALSE(two[0].valid);
  EXPECT_FALSE(two[1].valid);
  EXPECT_EQ(Count(Pdfsig(), "Signature is Valid."), 0u);
}

TEST_F(PdfSigning, WhatCannotBeSignedLeavesTheFileAsItWas) {
  ASSERT_TRUE(SignPdfFile(pdf_, cert_, Request("Reviewed")));
  const std::vector<std::uint8_t> signedOnce = test::ReadBytes(pdf_);
  const Status twice = SignPdfFile(pdf_, cert_, Request("Reviewed"));
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.kind(), FailureKind::Format);
  EXPECT_NE(twice.text().find("holds a signature named \"Reviewed 1\" already"), std::string::npos) << twice.text();
  EXPECT_EQ(test::ReadBytes(pdf_), signedOnce);

  const std::string notPdf = (folder_.path() / "notes.pdf").string();
  std::ofstream(notPdf) << "not a PDF\n";
  const Status refused = SignPdfFile(notPdf, cert_, Request("Reviewed"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.kind(), FailureKind::Format);
  EXPECT_EQ(test::ReadText(notPdf), "not a PDF\n");
  // A file that cannot be opened is Io, while content that cannot be signed is Format.
  EXPECT_EQ(SignPdfFile(folder_.path() / "none.pdf", cert_, Request("Reviewed")).kind(), FailureKind::Io);
}

// Damaged files are refused with a reason, by the check and by the signing, whatever the
// library's error; none is taken for a signed report.
TEST_F(PdfSigning, DamagedFilesAreRefusedWithAReason) {
  ASSERT_TRUE(SignPdfFile(pdf_, cert_, Request("Reviewed")));
  const std::string good = test::ReadText(pdf_);
  // Works on a copy of the good file and goes on behind the inserted text. Searching again from
  // the hit would never end for "/Size -", which itself contains "/Size ".
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
    return text;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The keyword swaps keep the length, so offsets still point where they did and only the word is
  // wrong; the first also hits the end of "startxref". The minus sign adds a byte and shifts what
  // follows.
  const Case cases[] = {
      {"cut in half", good.substr(0, good.size() / 2)},
      {"no cross-reference keyword", replaced("xref", "xrex")},
      {"no trailer keyword", replaced("trailer", "trailex")},
      {"a negative size", replaced("/Size ", "/Size -")},
      {"only the header", good.substr(0, 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    const Result<std::vector<PdfSignatureCheck>> checked = CheckPdfSignatureBytes(bytes, "damaged.pdf");
    // Either answer is accepted, since a reader may get past the damage. If it does, a signature
    // must be valid with no problem named, or invalid with one.
    if (checked) {
      for (const PdfSignatureCheck& s : *checked) EXPECT_EQ(s.valid, s.problem.empty());
    } else {
      EXPECT_EQ(checked.failure().kind, FailureKind::Format);
      EXPECT_EQ(checked.failure().text.rfind("Cannot read \"damaged.pdf\" as a PDF: ", 0), 0u) << checked.failure().text;
    }
    const std::string path = (folder_.path() / "damaged.pdf").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    const Status signedAgain = SignPdfFile(path, cert_, Request("Approved"));
    // Signing may succeed on a file the library can still read; a refusal must leave the bytes as
    // they were.
    if (!signedAgain) {
      EXPECT_EQ(signedAgain.kind(), FailureKind::Format) << signedAgain.text();
      EXPECT_EQ(test::ReadText(path), c.bytes);
    }
  }
  EXPECT_EQ(PoDoFoErrorText(25).empty(), false);
}

TEST(SigningCertificates, MadeSavedForTheOwnerAndImported) {
  test::TempFolder folder;
  Result<SigningCertificate> made = SigningCertificate::CreateSelfSigned("Ada L\xC3\xB6velace", "ada");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->CommonName(), "Ada L\xC3\xB6velace");
  // 32 bytes as two hex digits each, with one separator between neighbours: 64 + 31 = 95.
  EXPECT_EQ(made->Sha256Fingerprint().size(), 95u);
  const std::filesystem::path path = folder.path() / "signing.p12";
  ASSERT_TRUE(made->SaveOwnerOnly(path));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(made->SaveOwnerOnly(path));  // never replaces one

  Result<SigningCertificate> back = SigningCertificate::LoadPkcs12(path, "");
  ASSERT_TRUE(back) << back.status().text();
  EXPECT_EQ(back->Sha256Fingerprint(), made->Sha256Fingerprint());

  // A site's file with a password, made by the openssl tool.
  const std::string dir = folder.path().string();
  int status = 0;
  // The steps are chained with &&, so a missing tool or a failed step gives a status other than 0
  // and stops the test here. The chain leaves c.pem behind, used below as a file of the wrong
  // kind.
  test::CommandOutput("cd '" + dir + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -out c.pem"
                      " -days 30 -subj '/CN=Site Signer' 2>/dev/null && openssl pkcs12 -export -inkey k.pem"
                      " -in c.pem -out site.p12 -passout pass:s3cret 2>/dev/null", &status);
  ASSERT_EQ(status, 0);
  Result<SigningCertificate> site = SigningCertificate::LoadPkcs12(folder.path() / "site.p12", "s3cret");
  ASSERT_TRUE(site) << site.status().text();
  EXPECT_EQ(site->CommonName(), "Site Signer");
  Result<SigningCertificate> wrong = SigningCertificate::LoadPkcs12(folder.path() / "site.p12", "secret");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.failure().kind, FailureKind::Refused);
  // A PEM certificate is no PKCS#12 container, so it is Format; a password that does not fit a
  // good container is Refused.
  EXPECT_EQ(SigningCertificate::LoadPkcs12(folder.path() / "c.pem", "").failure().kind, FailureKind::Format);
}

}  // namespace
}  // namespace datrel
