#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QTranslator;

namespace tovanel {

class AppModel;

// Qt's own texts (the standard buttons of notices, the menus of text fields) in the interface
// language, from the system's Qt translations, switched whenever the language changes. A language
// Qt has no translation for shows Qt's English.
class QtTexts : public QObject {
public:
    QtTexts(AppModel* model, QObject* parent);
    ~QtTexts() override;

private:
    void follow();

    std::unique_ptr<QTranslator> installed_;
    // The locale the installed translation (or its absence) was chosen for.
    QString localeName_;
};

} // namespace tovanel
