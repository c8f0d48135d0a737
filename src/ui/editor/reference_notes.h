#pragma once

#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace tovanel {

// The note beside an instructions editor: what is wrong with its references, in the trouble colour,
// then the references that still wait for their flag, in the quiet colour. With nothing to say it
// is hidden and takes no space.
class ReferenceNotes : public QWidget {
    Q_OBJECT

public:
    explicit ReferenceNotes(QWidget* parent = nullptr);

    void setNotes(const QStringList& problems, const QStringList& stubs);
    QStringList problems() const { return problems_; }
    QStringList stubs() const { return stubs_; }

private:
    QVBoxLayout* column_ = nullptr;
    QStringList problems_;
    QStringList stubs_;
};

} // namespace tovanel
