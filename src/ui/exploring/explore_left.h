#pragma once

#include "base/id_hash.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tovanel {

class AppModel;
class Engine;
class Exploration;
struct Behavior;

// The exploring window's left column: the views the exploration sees, each with its newest picture
// and whether it is live, then the records kept at the explored level, each of which opens in the
// record editor. It reads the exploration and sets only which record is being edited.
class ExploreLeft : public QWidget {
    Q_OBJECT

public:
    ExploreLeft(Exploration* exploration, AppModel* model, Engine* engine, QWidget* parent = nullptr);

    // The rows as drawn now, for the tests: one per view, one per record.
    QList<QWidget*> viewRows() const;
    QList<QWidget*> recordRows() const;
    // "None yet." while there are no records, else none.
    QLabel* noRecords() const { return noRecords_; }
    QLabel* keptWith() const { return keptWith_; }

    // Draws the views and the records again.
    void refreshViews();
    void refreshRecords();

private:
    struct Decoded {
        QDateTime time;
        qsizetype size = 0;
        QImage image;
    };
    // The picture decoded once per picture, not at every redraw.
    QImage thumbnail(const Behavior& behavior);

    // The window may outlive the exploration for a moment while it closes.
    QPointer<Exploration> exploration_;
    AppModel* model_ = nullptr;
    QScrollArea* viewsScroll_ = nullptr;
    QVBoxLayout* views_ = nullptr;
    QVBoxLayout* records_ = nullptr;
    QLabel* noRecords_ = nullptr;
    QLabel* keptWith_ = nullptr;
    IdHash<Decoded> decoded_;
    bool viewsQueued_ = false;
    // The behaviors the views list shows: a change of any other leaves it as it is.
    IdSet shownViews_;
};

} // namespace tovanel
