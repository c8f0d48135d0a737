#pragma once

#include <QLabel>
#include <QString>

class QWidget;

namespace tovanel {

// The small upper-case label above a field. The text is already in the interface language and is
// upper-cased with that language's rules (Turkish i becomes İ, not I).
class FieldLabel : public QLabel {
    Q_OBJECT

public:
    explicit FieldLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    // The text as given, before upper-casing.
    QString givenText() const { return given_; }

private:
    QString given_;
};

} // namespace tovanel
