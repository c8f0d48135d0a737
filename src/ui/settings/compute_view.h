#pragma once

#include "base/id_hash.h"
#include "compute/compute.h"
#include "compute/provider.h"
#include "model/app_model.h"
#include "model/settings.h"
#include "ui/settings/compute_actions.h"
#include "ui/settings/provider_draft.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tovanel {

class Clock;
class ProviderBand;
class ProviderRow;

// The "Compute" section of the settings page: how many requests may run at once, the two default
// models with their thinking levels, and the providers with their models, searched, added and
// edited in a band laid over the list. Everything shown is read from the model's settings and
// model access's scan and test states whenever they change; every change but the two
// concurrency limits goes through the actions.
class ComputeView : public QWidget {
    Q_OBJECT

public:
    // The model and model access (which may be null: no scan or test states then) must outlive the
    // view; so must the clock, which dates the last scans. Starts with an empty search and no band.
    ComputeView(AppModel* model, Compute* compute, ComputeActions actions, QWidget* parent = nullptr);
    ComputeView(AppModel* model, Compute* compute, ComputeActions actions, const Clock& clock,
        QWidget* parent = nullptr);
    ~ComputeView() override;

    // The items of the default row's model picker: the candidates, with the default in force put
    // first when it is not among them.
    static QList<ModelRef> defaultChoices(const Settings& settings, bool refining);
    // An item's text: the model id, " · " and its provider's name ("?" for a provider not listed).
    static QString choiceText(const Settings& settings, const ModelRef& ref);
    // The thinking levels offered for the default in force; none without one or its provider.
    static QList<Thinking> thinkingChoices(const Settings& settings, bool refining);

    const QString& search() const { return search_; }
    void setSearch(const QString& search);
    const std::optional<ProviderDraft>& editing() const { return editing_; }
    // "Add provider" and a row's "Edit": opens the band with a new draft, replacing one open.
    void addProvider();
    void editProvider(const Provider& provider);

    // The parts, for tests and the screenshot tool.
    QComboBox* localPicker() const { return local_; }
    QComboBox* cloudPicker() const { return cloud_; }
    QComboBox* modelPicker(bool refining) const { return refining ? refiningModel_ : behaviorsModel_; }
    QComboBox* thinkingPicker(bool refining) const
    {
        return refining ? refiningThinking_ : behaviorsThinking_;
    }
    QLineEdit* searchField() const { return searchField_; }
    QPushButton* addButton() const { return add_; }
    QList<ProviderRow*> providerRows() const { return shownRows_; }
    // Null while no band is open.
    ProviderBand* band() const;

private:
    QWidget* countPicker(int low, int high, int Settings::*field, QComboBox*& picker);
    QWidget* defaultRow(bool refining);
    void refresh();
    void showCounts();
    void showDefault(bool refining);
    void showProviders();
    void closeBand();

    QPointer<AppModel> model_;
    QPointer<Compute> compute_;
    ComputeActions actions_;
    const Clock& clock_;
    QString search_;
    std::optional<ProviderDraft> editing_;

    QComboBox* local_ = nullptr;
    QComboBox* cloud_ = nullptr;
    QComboBox* behaviorsModel_ = nullptr;
    QComboBox* refiningModel_ = nullptr;
    QComboBox* behaviorsThinking_ = nullptr;
    QComboBox* refiningThinking_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QPushButton* add_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* rowsHolder_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QWidget* bandHolder_ = nullptr;
    ProviderBand* band_ = nullptr;
    IdHash<ProviderRow*> rows_;
    QList<ProviderRow*> shownRows_;
};

} // namespace tovanel
