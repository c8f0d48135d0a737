#pragma once

#include "ui/settings/provider_draft.h"

#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tovanel {

class FieldLabel;
class PlainLabel;
struct ComputeActions;

// The band laid over the provider list while a provider is added or edited. It edits its own copy
// of the draft it was given, guesses the interface from the address until the user chooses one,
// and hands the draft to the save action, showing the problem when the save refuses it.
class ProviderBand : public QWidget {
    Q_OBJECT

public:
    // `actions` must outlive the band.
    ProviderBand(const ComputeActions* actions, QWidget* parent = nullptr);

    // Starts over with a draft of another identity, dropping any problem; the band's own draft is
    // kept when given the same one again.
    void start(const ProviderDraft& draft);
    const ProviderDraft& draft() const { return draft_; }
    const std::optional<QString>& problem() const { return problem_; }

    // "Save": hands the draft as typed to the save action; closes the band when it saved.
    void save();
    // "Cancel" and Escape: closes the band; nothing is saved.
    void cancel();

    // The parts, for tests and the screenshot tool.
    QString titleText() const;
    QString speaksText() const;
    QLineEdit* nameField() const { return name_; }
    QLineEdit* addressField() const { return address_; }
    QLineEdit* keyField() const { return key_; }
    QAbstractButton* apiButton(ProviderAPI api) const;
    QString problemText() const;
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }

signals:
    // The band is to close: the page drops its draft.
    void done();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Choice;

    void choose(ProviderAPI api);
    void showDraft();
    void showChoice();
    void showProblem();

    const ComputeActions* actions_;
    ProviderDraft draft_;
    std::optional<QString> problem_;

    QLabel* title_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLineEdit* key_ = nullptr;
    FieldLabel* speaks_ = nullptr;
    Choice* openai_ = nullptr;
    Choice* anthropic_ = nullptr;
    PlainLabel* problemLabel_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};

} // namespace tovanel
