#pragma once

#include "base/id_hash.h"
#include "training/train_turn.h"

#include <QHash>
#include <QList>
#include <QTextBrowser>
#include <QUuid>

#include <optional>

class QTextDocument;

namespace tovanel {

class Clock;

// The read-only record of a training conversation: the user's messages and the model's answers as
// rounded bubbles under a small label row with a copy link, notes as centred lines. The whole text
// is made anew on every change. Copying and the context menu leave out the label rows and links,
// and the only links that do anything are the transcript's own copy links: text of a model is
// always put in as plain text, so it cannot make a link, open a browser or load a file.
class Conversation : public QTextBrowser {
    Q_OBJECT

public:
    // The character properties that tie the text to its turns.
    enum Property {
        // The index of the shown turn a run belongs to; every character carries it.
        turnIndexProperty = 0x100000 + 1,
        // Set on the label rows (label, tab, copy link, row end); never on message or note text.
        chromeProperty,
        // On a bubble's frame: its fill, and for the model's bubbles the outline.
        bubbleFillProperty,
        bubbleLineProperty,
    };
    static constexpr const char* copyScheme = "tovanel-copy";
    // The links beside a failed turn's note.
    static constexpr const char* settingsLink = "tovanel-settings:";
    static constexpr const char* retryLink = "tovanel-retry:";
    // The copy mark disappears this long after a click on a copy link.
    static constexpr qint64 copiedMarkMs = 2500;
    // A reader this close to the bottom keeps following new turns.
    static constexpr int stickWithin = 8;

    Conversation(Clock& clock, QWidget* parent = nullptr);

    // All turns of the training, hidden ones included. Equal turns leave the text alone.
    void setTurns(const QList<TrainTurn>& turns);
    // The turns without the hidden ones; an index always means a position in this list.
    QList<TrainTurn> shown() const;
    // The copy mark of a turn: true copied, false refused; none shows "Copy".
    std::optional<bool> copiedMark(const QUuid& turn) const;

    // Rebuilds the whole text; follows the end when asked, or when the reader was at the bottom.
    void render(bool scrollToEnd);
    // What a click on a link does: true when it was one of the transcript's copy links, the way
    // to Settings or Try again.
    bool clickLink(const QString& link);
    // Copies the selected message text without label rows to the clipboard; an empty result leaves
    // the clipboard alone.
    void copySelection();

    // Puts the whole transcript into `document`, laid out for `width`.
    static void text(
        QTextDocument& document, const QList<TrainTurn>& shown, const IdHash<bool>& copied, qreal width);
    // The text of the ranges (start, end) without chrome: one piece per turn, each trimmed of line
    // ends, joined by a blank line.
    static QString plain(const QTextDocument& document, const QList<std::pair<int, int>>& ranges);
    // What a copy link copies: the text, then the question after a blank line when there is one.
    static QString copyText(const TrainTurn& turn);

signals:
    // The link to Settings beside a failed turn was clicked.
    void settingsAsked();
    // The link to ask once more beside a failed turn was clicked.
    void retryAsked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    void forget(const QUuid& turn);

    Clock& clock_;
    QList<TrainTurn> turns_;
    IdHash<bool> copied_;
    int renderedWidth_ = -1;
    bool rendering_ = false;
    bool renderAgain_ = false;
};

} // namespace tovanel
