// Makes the operator manual's PDF from its Markdown text:
//   make_manual <manual.md> <output.pdf> [page-images-folder]
// The document's title is its first heading. The title is also written as an
// update section at the end of the file, with the dictionary on one line and
// CR LF line ends, the form the program's Help menu reads titles in. With a
// third argument every page is also drawn as a PNG there, to look at.
#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>
#include <cstdio>

namespace {

constexpr int kResolution = 300;      // dots per inch of the PDF
constexpr int kImageResolution = 96;  // of the page images
constexpr qreal kMarginMm = 20.0;
constexpr int kBodyPoints = 10;

// Appends an update whose trailer names a new Info object with the title.
bool AppendTitleUpdate(const QString& path, const QString& title) {
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) return false;
  const QByteArray pdf = file.readAll();
  const QRegularExpression startxref("startxref\\s+(\\d+)\\s+%%EOF\\s*$");
  const QRegularExpression root("/Root\\s+(\\d+)\\s+0\\s+R");
  const QRegularExpression size("/Size\\s+(\\d+)");
  const QString text = QString::fromLatin1(pdf);
  const auto s = startxref.match(text);
  QRegularExpressionMatch r, z;
  for (auto it = root.globalMatch(text); it.hasNext();) r = it.next();
  for (auto it = size.globalMatch(text); it.hasNext();) z = it.next();
  if (!s.hasMatch() || !r.hasMatch() || !z.hasMatch()) return false;
  const int object = z.captured(1).toInt();
  // The title as a literal string: only printable ASCII, with ( ) \ escaped.
  QByteArray literal;
  for (const QChar c : title) {
    const char ch = c.unicode() < 0x80 && c.isPrint() ? static_cast<char>(c.unicode()) : '?';
    if (ch == '(' || ch == ')' || ch == '\\') literal += '\\';
    literal += ch;
  }
  QByteArray update;
  update += "\r\n";
  const qint64 infoAt = pdf.size() + update.size();
  update += QByteArray::number(object) + " 0 obj<</Title(" + literal + ")/Creator(Talmik7)>>\r\nendobj\r\n";
  const qint64 xrefAt = pdf.size() + update.size();
  update += "xref\r\n" + QByteArray::number(object) + " 1\r\n";
  update += QByteArray::number(infoAt).rightJustified(10, '0') + " 00000 n\r\n";
  update += "trailer\r\n<</Size " + QByteArray::number(object + 1) + "/Root " + r.captured(1).toLatin1() +
            " 0 R/Info " + QByteArray::number(object) + " 0 R/Prev " + s.captured(1).toLatin1() + ">>\r\n";
  update += "startxref\r\n" + QByteArray::number(xrefAt) + "\r\n%%EOF\r\n";
  return file.write(update) == update.size();
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_manual <manual.md> <output.pdf> [page-images-folder]\n");
    return 2;
  }
  QFile source(QString::fromLocal8Bit(argv[1]));
  if (!source.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "make_manual: cannot read %s\n", argv[1]);
    return 1;
  }
  const QString markdown = QString::fromUtf8(source.readAll());
  const QRegularExpression heading("^#\\s+(.+)$", QRegularExpression::MultilineOption);
  const QString title = heading.match(markdown).captured(1).trimmed();

  QTextDocument doc;
  QFont body("DejaVu Sans");
  body.setPointSize(kBodyPoints);
  doc.setDefaultFont(body);
  doc.setMarkdown(markdown);

  const QString out = QString::fromLocal8Bit(argv[2]);
  QDir().mkpath(QFileInfo(out).absolutePath());
  QFile::remove(out);
  {
    QPdfWriter writer(out);
    writer.setResolution(kResolution);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
    writer.setTitle(title);
    writer.setCreator("Talmik7");
    doc.print(&writer);
  }
  if (!AppendTitleUpdate(out, title)) {
    std::fprintf(stderr, "make_manual: cannot add the title to %s\n", argv[2]);
    return 1;
  }
  if (argc > 3) {
    // The pages as the PDF lays them out, drawn at screen resolution.
    const QString folder = QString::fromLocal8Bit(argv[3]);
    QDir().mkpath(folder);
    const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                             QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
    const QRect paint = layout.paintRectPixels(kImageResolution);
    const QRect full = layout.fullRectPixels(kImageResolution);
    QTextDocument pages;
    pages.setDefaultFont(body);
    pages.setMarkdown(markdown);
    pages.documentLayout()->setPaintDevice(nullptr);
    pages.setPageSize(paint.size());
    for (int p = 0; p < pages.pageCount(); ++p) {
      QImage image(full.size(), QImage::Format_RGB32);
      image.fill(Qt::white);
      QPainter painter(&image);
      painter.translate(paint.topLeft());
      painter.translate(0, -p * paint.height());
      pages.drawContents(&painter, QRectF(0, p * paint.height(), paint.width(), paint.height()));
      painter.end();
      image.save(folder + QString("/page-%1.png").arg(p + 1, 2, 10, QChar('0')));
    }
  }
  return 0;
}
