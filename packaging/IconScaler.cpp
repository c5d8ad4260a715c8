// Writes the window's icon at one size of the icon theme: s32_icon_scaler SOURCE SIZE TARGET.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: s32_icon_scaler SOURCE SIZE TARGET\n");
    return 2;
  }
  const QImage source(QString::fromLocal8Bit(argv[1]));
  const int size = QString::fromLocal8Bit(argv[2]).toInt();
  const QString target = QString::fromLocal8Bit(argv[3]);
  // toInt gives 0 for text that is no number, so the one comparison rejects that as well as zero
  // and negative sizes.
  if (source.isNull() || size <= 0) {
    std::fprintf(stderr, "s32_icon_scaler: cannot read %s or size %s\n", argv[1], argv[2]);
    return 1;
  }
  // The size is a bounding square: a 200 x 100 source at size 48 becomes 48 x 24, without padding.
  const QImage scaled = source.convertToFormat(QImage::Format_ARGB32)
                            .scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  if (!QDir().mkpath(QFileInfo(target).path()) || !scaled.save(target, "PNG")) {
    std::fprintf(stderr, "s32_icon_scaler: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
