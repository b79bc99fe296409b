// The PDF information reader behind the Help menu's document titles, over
// PDF files built byte by byte.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

#include "TempDir.h"
#include "TimeBudget.h"
#include "shell/PdfInfo.h"

namespace talmik7::shell {
namespace {

// A PDF with a catalog (object 1) and the Info object `infoObject` holding
// `info` on its first line, one cross-reference section and its trailer.
struct PdfBuilder {
  std::string nl = "\r\n";
  std::string text;
  std::string Build(const std::string& info, int infoObject = 2) {
    text = "%PDF-1.4" + nl;
    const std::size_t catalog = text.size();
    text += "1 0 obj<</Type/Catalog>>" + nl + "endobj" + nl;
    const std::size_t infoAt = text.size();
    text += std::to_string(infoObject) + " 0 obj" + info + nl + "endobj" + nl;
    xref = text.size();
    text += "xref" + nl + "0 2" + nl + "0000000000 65535 f" + nl + Entry(catalog) + nl;
    text += std::to_string(infoObject) + " 1" + nl + Entry(infoAt) + nl;
    text += "trailer" + nl + "<</Size " + std::to_string(infoObject + 1) + "/Root 1 0 R/Info " +
            std::to_string(infoObject) + " 0 R>>" + nl;
    text += "startxref" + nl + std::to_string(xref) + nl + "%%EOF" + nl;
    return text;
  }
  // Appends an update section listing objects first..first+count-1 (pointing
  // at the catalog) whose trailer names the Info object and the section before.
  std::string Update(int first, int count, int infoObject, long prev) {
    const std::size_t at = text.size();
    text += "xref" + nl + std::to_string(first) + " " + std::to_string(count) + nl;
    for (int i = 0; i < count; ++i) text += Entry(9) + nl;
    text += "trailer" + nl + "<</Size 9/Info " + std::to_string(infoObject) + " 0 R/Prev " + std::to_string(prev) +
            ">>" + nl + "startxref" + nl + std::to_string(at) + nl + "%%EOF" + nl;
    xref = at;
    return text;
  }
  static std::string Entry(std::size_t offset) {
    std::string n = std::to_string(offset);
    return std::string(10 - n.size(), '0') + n + " 00000 n";
  }
  std::size_t xref = 0;
};

std::string Caption(const std::string& bytes, const std::string& name = "doc.pdf") {
  test::TempDir dir;
  const std::string path = dir.File(name);
  test::WriteFile(path, bytes);
  return PdfDocumentCaption(path);
}

TEST(PdfInfo, TitlesOfBuiltFiles) {
  const auto start = std::chrono::steady_clock::now();
  PdfBuilder lf;
  lf.nl = "\n";
  PdfBuilder a, b, c, d, e;
  a.Build("<</Title(Engine Manual)/Author(Service)>>");
  b.Build("<</Title(Old title)>>");
  c.Build("<</Title(Shop Guide)>>", 6);
  d.Build("<</Title(Looped)>>");
  const struct {
    const char* what;
    std::string bytes;
    std::string caption;
  } cases[] = {
      {"plain", a.text, "Engine Manual"},
      {"no title", PdfBuilder().Build("<</Author(Service)>>"), "Title Not Found doc.pdf"},
      {"blank before the value", PdfBuilder().Build("<</Title (Spaced)>>"), "Title Not Found doc.pdf"},
      {"empty title", PdfBuilder().Build("<</Title()>>"), "Title Not Found doc.pdf"},
      // The newest section lacks the Info object but lists higher numbers: read on through Prev.
      {"incremental update", b.Update(3, 2, 2, static_cast<long>(b.xref)), "Old title"},
      // The newest section lists only lower numbers than the Info object: the reader stops.
      {"update below the Info object", c.Update(0, 2, 6, static_cast<long>(c.xref)), "Loading Error"},
      // A section whose Prev is itself ends, without the title it never finds.
      {"Prev loop", d.Update(3, 1, 2, static_cast<long>(d.text.size())), "Loading Error"},
      {"startxref without CR", lf.Build("<</Title(Engine Manual)>>"), "Loading Error"},
      {"huge count", "%PDF\r\nxref\r\n0 99999999999\r\ntrailer\r\n<</Info 1 0 R>>\r\nstartxref\r\n6\r\n%%EOF\r\n",
       "Loading Error"},
      {"count not a number", "%PDF\r\nxref\r\n0 x\r\ntrailer\r\n<</Info 1 0 R>>\r\nstartxref\r\n6\r\n",
       "Loading Error"},
      {"Info beyond the file", "%PDF\r\nxref\r\ntrailer\r\n<</Info 2000000000 0 R>>\r\nstartxref\r\n6\r\n",
       "Loading Error"},
      {"empty file", "", "Loading Error"},
  };
  for (const auto& k : cases) EXPECT_EQ(Caption(k.bytes), k.caption) << k.what;
  EXPECT_EQ(PdfDocumentCaption("/nonexistent/file.pdf"), "Loading Error");
  // Every case is read at once, the loop and the huge count included.
  EXPECT_LT(std::chrono::steady_clock::now() - start, talmik7::test::Budget(std::chrono::seconds(2)));
}

TEST(PdfInfo, InfoDictionaryLinesAndLineEnds) {
  PdfBuilder a;
  const std::string bytes = a.Build("<</Title(Engine Manual)/Author(Service)/Empty>>");
  std::istringstream in(bytes);
  std::vector<std::string> list;
  ASSERT_TRUE(ReadPdfInfo(in, bytes.size(), list));
  EXPECT_EQ(list, (std::vector<std::string>{"Title=Engine Manual", "Author=Service", "Empty"}));

  // A line feed that falls into the next 32-byte read starts the next line.
  std::istringstream lines(std::string(31, 'a') + "\r\nnext\rlast");
  std::string line;
  ASSERT_TRUE(ReadPdfLine(lines, line));
  EXPECT_EQ(line, std::string(31, 'a'));
  ASSERT_TRUE(ReadPdfLine(lines, line));
  EXPECT_EQ(line, "\nnext");
  EXPECT_FALSE(ReadPdfLine(lines, line));
  EXPECT_EQ(line, "last");
}

}  // namespace
}  // namespace talmik7::shell
