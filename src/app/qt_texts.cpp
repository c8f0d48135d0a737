#include "app/qt_texts.h"

#include "model/app_model.h"
#include "text/l10n.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTranslator>

namespace tovanel {

namespace {

// Qt's translation of one language, less its key names: the catalogue writes a shortcut with the
// same English key names in every language, and a menu's shortcut must read as the texts that name
// it do.
class WithoutKeyNames final : public QTranslator {
public:
    explicit WithoutKeyNames(std::unique_ptr<QTranslator> qt)
        : qt_(std::move(qt))
    {
    }

    QString translate(
        const char* context, const char* source, const char* disambiguation, int n) const override
    {
        if (qstrcmp(context, "QShortcut") == 0)
            return {};
        return qt_->translate(context, source, disambiguation, n);
    }

    bool isEmpty() const override { return qt_->isEmpty(); }

private:
    std::unique_ptr<QTranslator> qt_;
};

// The text field a context menu belongs to: a line field itself, a text area by its viewport.
bool isTextField(const QObject* object)
{
    return qobject_cast<const QLineEdit*>(object) || qobject_cast<const QTextEdit*>(object)
        || qobject_cast<const QPlainTextEdit*>(object);
}

bool belongsToTextField(const QMenu* menu)
{
    const QObject* parent = menu->parent();
    if (!parent)
        return false;
    if (isTextField(parent))
        return true;
    auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parent());
    return area && area->viewport() == parent && isTextField(area);
}

} // namespace

QtTexts::QtTexts(AppModel* model, QObject* parent)
    : QObject(parent)
{
    follow();
    // Settings change often; the translation is only read again when the language did.
    connect(model, &AppModel::settingsChanged, this, [this] { follow(); });
    QCoreApplication::instance()->installEventFilter(this);
}

QtTexts::~QtTexts()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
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
    auto without = std::make_unique<WithoutKeyNames>(std::move(translator));
    QCoreApplication::installTranslator(without.get());
    installed_ = std::move(without);
}

bool QtTexts::eventFilter(QObject* watched, QEvent* event)
{
    // A text field makes its menu afresh for each right click and polishes it as it pops up,
    // before the menu measures its entries.
    if (event->type() == QEvent::Polish) {
        if (auto* menu = qobject_cast<QMenu*>(watched); menu && belongsToTextField(menu))
            relabelFieldMenu(menu);
    }
    return QObject::eventFilter(watched, event);
}

void QtTexts::relabelFieldMenu(QMenu* menu)
{
    const QList<QAction*> actions = menu->actions();
    // Qt's entries are told by the text Qt gives them, in the translation installed now; a line
    // field and a text area word them alike but in contexts of their own.
    const auto word = [&](const char* qtText, L10n::Key key) {
        const QString line = QCoreApplication::translate("QLineEdit", qtText);
        const QString area = QCoreApplication::translate("QWidgetTextControl", qtText);
        for (QAction* action : actions) {
            const QString text = action->text();
            const qsizetype tab = text.indexOf(u'\t');
            const QString label = text.left(tab);
            if (label != line && label != area)
                continue;
            // An "&" in a word would underline the letter after it.
            QString ours = L10n::text(key);
            ours.replace(u'&', QStringLiteral("&&"));
            action->setText(tab < 0 ? ours : ours + text.mid(tab));
        }
    };
    word("&Undo", QStringLiteral("Undo"));
    word("&Redo", QStringLiteral("Redo"));
    word("Cu&t", QStringLiteral("Cut"));
    word("&Copy", QStringLiteral("Copy"));
    word("&Paste", QStringLiteral("Paste"));
    word("Delete", QStringLiteral("Delete"));
    word("Select All", QStringLiteral("Select All"));
}

} // namespace tovanel
