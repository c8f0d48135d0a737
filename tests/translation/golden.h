#pragma once

#include "compute/chat_turn.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

namespace tovanel::testing {

// The turns of a prompt as one text, every boundary visible: each turn's role and number of
// pictures, then its text exactly, so that a line break more or less at either end shows.
inline QString transcript(const QList<ChatTurn>& turns)
{
    QString out;
    for (const ChatTurn& turn : turns) {
        out += QStringLiteral("--- ") + turn.role.word() + QStringLiteral(", ")
            + QString::number(turn.images.size()) + QStringLiteral(" pictures ---\n") + turn.text
            + QStringLiteral("\n");
    }
    return out + QStringLiteral("--- end ---\n");
}

// Compares a text with golden/<name>.txt byte for byte. Run with TOVANEL_UPDATE_GOLDEN=1 to write
// the files anew from the code, then read the differences before keeping them.
inline void expectGolden(const QString& name, const QString& text)
{
    const QString path = QStringLiteral(TOVANEL_GOLDEN_DIR) + u'/' + name + QStringLiteral(".txt");
    if (qEnvironmentVariableIntValue("TOVANEL_UPDATE_GOLDEN") == 1) {
        QDir().mkpath(QStringLiteral(TOVANEL_GOLDEN_DIR));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        out.write(text.toUtf8());
        return;
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly))
        << path.toStdString() << " is missing; TOVANEL_UPDATE_GOLDEN=1 writes it";
    EXPECT_EQ(QString::fromUtf8(in.readAll()).toStdString(), text.toStdString())
        << "golden file " << path.toStdString();
}

} // namespace tovanel::testing
