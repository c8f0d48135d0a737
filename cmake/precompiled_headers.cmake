# Precompiled headers. Most of the build's time went into parsing the same Qt, QCoro, GoogleTest and
# standard headers again for every source; each list below is parsed once per library, and once for
# all test programs together.

# What the core's sources include most; the platform library and the benchmarks share it.
set(TOVANEL_PCH_CORE
  <QByteArray> <QDateTime> <QHash> <QImage> <QJsonArray> <QJsonDocument> <QJsonObject>
  <QJsonValue> <QList> <QObject> <QPointer> <QSet> <QString> <QStringList> <QTimer> <QUuid>
  <QCoroTask>
  <algorithm> <functional> <memory> <optional> <utility> <variant> <vector>)

set(TOVANEL_PCH_WIDGETS ${TOVANEL_PCH_CORE}
  <QApplication> <QBoxLayout> <QLabel> <QPainter> <QPushButton> <QWidget>)

set(TOVANEL_PCH_TESTS ${TOVANEL_PCH_CORE}
  <QCoreApplication> <QDir> <QFile> <QTemporaryDir>
  <gtest/gtest.h>)

# A header is taken from a precompiled file only when it was made with the same options; say so
# when it is not, instead of silently parsing everything again.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Winvalid-pch>)
