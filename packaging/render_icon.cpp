// Renders an SVG to a square PNG: render_icon <svg> <size> <png>. The build uses it for the
// package's icons when librsvg's rsvg-convert is not there.
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char* argv[]) {
  // Painting an image needs no display, nor a GUI application.
  QCoreApplication application(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  bool sizeOk = false;
  const int size = args.size() == 4 ? args[2].toInt(&sizeOk) : 0;
  if (!sizeOk || size <= 0) {
    std::fprintf(stderr, "usage: render_icon <svg> <size> <png>\n");
    return 2;
  }
  QSvgRenderer svg(args[1]);
  if (!svg.isValid()) {
    std::fprintf(stderr, "render_icon: cannot read %s\n", qPrintable(args[1]));
    return 1;
  }
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  svg.render(&painter);
  painter.end();
  if (!image.save(args[3], "PNG")) {
    std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(args[3]));
    return 1;
  }
  return 0;
}
