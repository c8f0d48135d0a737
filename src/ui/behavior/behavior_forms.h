#pragma once

#include "model/area.h"
#include "rules/not_in_use.h"

#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QComboBox;
class QLabel;
class QPushButton;

namespace tovanel {

class AppController;
struct WindowInfo;

// A value a form edits: read from the model as it is now, written back into it.
template <typename T> struct Binding {
    std::function<T()> get;
    std::function<void(T)> set;
};

// A one-line field the form keeps in step with its binding. While the user types, the field is left
// alone, so a value the binding changes does not move the caret.
class BoundField : public QLineEdit {
    Q_OBJECT

public:
    explicit BoundField(QWidget* parent = nullptr);
    // Shows `text` unless the user is editing this field.
    void showValue(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The NAME field of the behavior forms.
class NameField : public QWidget {
    Q_OBJECT

public:
    NameField(Binding<QString> name, QWidget* parent = nullptr);
    ~NameField() override;
    void refresh();
    QLineEdit* field() const { return field_; }

private:
    Binding<QString> name_;
    BoundField* field_ = nullptr;
};

// The schedule sentence with its two numbers of seconds, kept at least 0.25 and in order.
class ScheduleFields : public QWidget {
    Q_OBJECT

public:
    ScheduleFields(Binding<double> min, Binding<double> max, QWidget* parent = nullptr);
    ~ScheduleFields() override;
    void refresh();

    // The sentence cut at its placeholders; the text between them trimmed of blanks and tabs.
    static QStringList parts(const QString& sentence);
    // A number as the fields show it: 0 to 2 fraction digits, no grouping.
    static QString shown(double seconds);
    // The fields in the order the sentence places them, each with the placeholder it stands for.
    QList<QPair<QString, QLineEdit*>> fields() const { return fields_; }

private:
    void take(bool isMin, const QString& text);

    Binding<double> min_;
    Binding<double> max_;
    QList<QPair<QString, QLineEdit*>> fields_;
};

// The LANGUAGES block: the main language with a way to change it, and the languages seen.
class LanguagesSummary : public QWidget {
    Q_OBJECT

public:
    LanguagesSummary(AppController* controller, const QStringList& languages, QWidget* parent = nullptr);
    static QString listed(const QStringList& languages);
};

// What an identification behavior does when its window is not the one in use.
class NotInUseChoice : public QWidget {
    Q_OBJECT

public:
    NotInUseChoice(Binding<NotInUse> choice, QWidget* parent = nullptr);
    void refresh();
    QAbstractButton* option(NotInUse value) const;
    QWidget* row() const { return row_; }

private:
    Binding<NotInUse> choice_;
    QWidget* row_ = nullptr;
    QAbstractButton* forward_ = nullptr;
    QAbstractButton* wait_ = nullptr;
};

// The fixed note on the Act switch of a new identification behavior.
class ActSummary : public QWidget {
    Q_OBJECT

public:
    explicit ActSummary(QWidget* parent = nullptr);
};

// The AREA block of the behavior settings: basis, four numbers, outline switch and drawing again.
class AreaFields : public QWidget {
    Q_OBJECT

public:
    explicit AreaFields(AppController* controller, QWidget* parent = nullptr);
    ~AreaFields() override;
    void refresh();

    // The window the area is measured from, when it is found and on screen.
    static std::optional<WindowInfo> live(const Area& area, const class Windows* windows);
    // The rectangle the numbers show: re-anchored to the live window's present size.
    static QRectF shown(const Area& area, const std::optional<WindowInfo>& window);
    // The area after coordinate `index` (x, y, width, height) was set to `value`; none when the
    // edit is refused. It edits the rectangle as typed so far: a width or height typed negative
    // stays so, from the origin as typed, until the field is left.
    static std::optional<Area> edited(
        const Area& area, const std::optional<WindowInfo>& window, int index, int value);
    // The area measured against the other basis; none when it cannot be.
    static std::optional<Area> switched(
        const Area& area, const std::optional<WindowInfo>& window, Area::Basis to);

    QComboBox* basis() const { return basis_; }
    QList<QLineEdit*> numbers() const { return numbers_; }
    QLabel* note() const { return note_; }
    QWidget* outline() const { return outline_; }

private:
    AppController* controller_ = nullptr;
    QComboBox* basis_ = nullptr;
    QWidget* numberRow_ = nullptr;
    QList<QLineEdit*> numbers_;
    QLabel* note_ = nullptr;
    QWidget* buttons_ = nullptr;
    QWidget* outline_ = nullptr;
};

} // namespace tovanel
