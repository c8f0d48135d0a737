#pragma once

#include "text/references.h"

#include <QPlainTextEdit>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QCompleter;
class QStringListModel;

namespace tovanel {

// A plain-text editor that knows the {{…}} reference grammar: typing "{{" opens a list of the
// flags, behaviors and projects that fit at that place, narrowed as the user types on, and choosing
// an entry writes it followed by "}}". Without an offer it is an ordinary plain-text editor.
class ReferenceTextView : public QPlainTextEdit {
    Q_OBJECT

public:
    // The candidates for the part being typed, given the parts written before it.
    using Offer = std::function<QStringList(const QStringList& before)>;

    explicit ReferenceTextView(QWidget* parent = nullptr);

    // An empty function means no offer.
    void setOffer(Offer offer);
    bool hasOffer() const { return bool(offer_); }

    // Replaces the whole text; unlike typing, this is not reported as an edit.
    void replaceText(const QString& text);

    // Opens the list when the user has just typed "{{". Hosts call it after every edit.
    void offerIfOpened();

    // The reference the caret stands in: none without an offer or outside a reference.
    std::optional<TypedReference> typing() const;
    // Where the part being completed starts: the typed part's start, else the caret.
    qsizetype completionStart() const;
    // The entries for `partial` (the text from the part's start to the caret), in offer order.
    QStringList completions(const QString& partial) const;

    bool completionShown() const;
    QCompleter* completer() const { return completer_; }

    // Room between the frame and the text: `across` on both sides, `down` above and below.
    void setTextInset(int across, int down);

signals:
    // The user changed the text: typing, pasting, undoing or choosing a completion.
    void textEdited();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showCompletions();
    void refreshCompletions();
    void insertCompletion(const QString& word);
    void hideCompletions();
    QString partial() const;

    Offer offer_;
    QCompleter* completer_ = nullptr;
    QStringListModel* entries_ = nullptr;
    bool replacing_ = false;
};

} // namespace tovanel
