#pragma once

#include "compute/traffic_entry.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListView;
class QPlainTextEdit;

namespace tovanel {

class PlainLabel;
class SymbolButton;
class TrafficLog;

// The traffic window's whole content: the run's model requests newest first, and for the chosen
// one everything that was sent and came back beside the pictures it sent. It only reads the log.
//
// A log holds up to 200 requests with their full-size pictures, so the view decodes a picture only
// when it is the one shown, and holds that one decoded copy alone.
class TrafficView : public QWidget {
    Q_OBJECT

public:
    using Decode = std::function<QImage(const QByteArray&)>;

    // `traffic` may be null (no model access): the view then shows an empty log. `decode` turns
    // picture data into an image; a null image leaves the picture area empty.
    explicit TrafficView(TrafficLog* traffic, QWidget* parent = nullptr, Decode decode = {});
    ~TrafficView() override;

    const std::optional<QUuid>& selected() const { return selected_; }
    int picture() const { return picture_; }

    // What a click on a row does: chooses the request and its first picture.
    void choose(const QUuid& id);
    // The picture buttons.
    void previousPicture();
    void nextPicture();

    // What is shown, for tests and the screenshot tool.
    QString countText() const;
    QString detailText() const;
    QString pictureText() const;
    bool canGoBack() const;
    bool canGoForward() const;
    // The decoded picture on show; null when none is.
    QImage shownImage() const;
    QListView* list() const { return list_; }

private:
    class Model;
    class RowPainter;
    class PictureArea;

    std::optional<TrafficEntry> entry() const;
    void refresh();
    void showPicture(const std::optional<TrafficEntry>& entry);

    QPointer<TrafficLog> traffic_;
    Decode decode_;
    std::optional<QUuid> selected_;
    int picture_ = 0;

    // The one decoded picture: which it is and the data it was made from, so a log that drops the
    // entry's pictures or replaces the entry is noticed.
    struct Shown {
        QUuid entry;
        int index = 0;
        QByteArray data;
        QImage image;
    };
    std::optional<Shown> shown_;

    Model* model_ = nullptr;
    QListView* list_ = nullptr;
    QLabel* count_ = nullptr;
    QPlainTextEdit* detail_ = nullptr;
    PictureArea* pictureArea_ = nullptr;
    PlainLabel* pictureLabel_ = nullptr;
    SymbolButton* back_ = nullptr;
    SymbolButton* forward_ = nullptr;
};

} // namespace tovanel
