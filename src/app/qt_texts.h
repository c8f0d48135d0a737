#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QMenu;
class QTranslator;

namespace tovanel {

class AppModel;

// Qt's own texts in the interface language. The system's Qt translation, switched whenever the
// language changes, covers what Qt draws by itself; Qt has no translation for many of the
// interface's languages, so the entries of a text field's menu are relabelled with the catalogue's
// words in every language, and Qt writes key names as the catalogue does ("Ctrl+Q") in every
// language rather than in its own translations of them ("Strg+Q", "Control+Z").
class QtTexts : public QObject {
public:
    QtTexts(AppModel* model, QObject* parent);
    ~QtTexts() override;

    // Gives the entries Qt puts in a text field's menu (Undo, Redo, Cut, Copy, Paste, Delete,
    // Select All) the catalogue's words, keeping their key names; other entries stay as they are.
    static void relabelFieldMenu(QMenu* menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    std::unique_ptr<QTranslator> installed_;
    // The locale the installed translation (or its absence) was chosen for.
    QString localeName_;
};

} // namespace tovanel
