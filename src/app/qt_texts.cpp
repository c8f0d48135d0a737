#include "app/qt_texts.h"

#include "model/app_model.h"
#include "text/l10n.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tovanel {

QtTexts::QtTexts(AppModel* model, QObject* parent)
    : QObject(parent)
{
    follow();
    // Settings change often; the translation is only read again when the language did.
    connect(model, &AppModel::settingsChanged, this, [this] { follow(); });
}

QtTexts::~QtTexts()
{
    if (installed_)
        QCoreApplication::removeTranslator(installed_.get());
}

void QtTexts::follow()
{
    const QLocale locale = L10n::locale();
    if (!localeName_.isNull() && locale.name() == localeName_)
        return;
    localeName_ = locale.name();
    // The old one goes first: Qt asks the most recently installed translator first, and a
    // language without a file must fall back to Qt's English, not keep the last language's.
    if (installed_) {
        QCoreApplication::removeTranslator(installed_.get());
        installed_.reset();
    }
    if (locale.language() == QLocale::English)
        return;
    auto translator = std::make_unique<QTranslator>();
    // Tries the locale's languages from the most to the least specific (zh_Hans_CN, zh_CN, zh).
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    QCoreApplication::installTranslator(translator.get());
    installed_ = std::move(translator);
}

} // namespace tovanel
