#pragma once

#include "base/id_hash.h"
#include "compute/compute.h"
#include "compute/provider.h"
#include "model/app_model.h"
#include "model/settings.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tovanel {

class Checkbox;
class Clock;
class ModelRow;
class PlainLabel;
class SymbolButton;
struct ComputeActions;

// One model server on the model settings page: a header with the provider, what is known of its
// server in this run and its controls, and below it, while the provider is switched on, a row for
// each of its models that the page's search lets through. Everything shown comes from the values
// it is given; everything it changes goes through the actions.
class ProviderRow : public QWidget {
    Q_OBJECT

public:
    // The state line: a dot and a text that is also its tooltip.
    struct State {
        QColor colour;
        bool filled = false;
        QString text;

        bool operator==(const State&) const = default;
    };

    // Everything a row shows besides its provider, as the page last read it.
    struct Context {
        const Settings* settings = nullptr;
        const IdHash<ScanState>* scans = nullptr;
        const QHash<QString, ProbeState>* probes = nullptr;
        const IdHash<ServerState>* servers = nullptr;
        const IdHash<NetworkFault>* silences = nullptr;
    };

    // `actions` and `clock` must outlive the row.
    ProviderRow(const ComputeActions* actions, const Clock& clock, QWidget* parent = nullptr);

    void show(const Provider& provider, const QString& search, const Context& context);

    const Provider& provider() const { return provider_; }

    // A scan of this run wins over the stored date of the last scan; without one, a server known
    // not to answer (from a request or a knock at its address) says so, with the connection's
    // `fault` when one was told.
    // `chosenElsewhere`: the chosen models are all on other servers, so the built-in local server
    // that has never answered is merely not running, not a trouble.
    static State state(const Provider& provider, const std::optional<ScanState>& scan, const Clock& clock,
        bool chosenElsewhere = false, std::optional<ServerState> server = std::nullopt,
        NetworkFault fault = NetworkFault::none);
    // The models whose id holds the search text, trimmed of spaces and tabs and in any letter case;
    // all of them for a search of nothing. The stored order is kept.
    static QList<ModelEntry> shownModels(const Provider& provider, const QString& search);

    // The parts, for tests and the screenshot tool.
    Checkbox* onBox() const { return on_; }
    QString nameText() const;
    QString addressText() const;
    QString apiText() const;
    // Empty when the key mark is not shown.
    QString keyText() const;
    State shownState() const { return shownState_; }
    QPushButton* scanButton() const { return scan_; }
    QPushButton* editButton() const { return edit_; }
    // Null for the built-in local provider, which cannot be removed.
    SymbolButton* removeButton() const;
    QList<ModelRow*> modelRows() const;

signals:
    // The row's "Edit": the page opens the editing band with a draft of this provider.
    void edit(const Provider& provider);

private:
    class DotLine;
    class Header;

    void showModels(const QList<ModelEntry>& entries, const Context& context);

    const ComputeActions* actions_;
    const Clock& clock_;
    Provider provider_;
    State shownState_;

    Checkbox* on_ = nullptr;
    PlainLabel* name_ = nullptr;
    PlainLabel* address_ = nullptr;
    QLabel* api_ = nullptr;
    QLabel* key_ = nullptr;
    DotLine* state_ = nullptr;
    QPushButton* scan_ = nullptr;
    QPushButton* edit_ = nullptr;
    SymbolButton* remove_ = nullptr;

    QWidget* models_ = nullptr;
    QVBoxLayout* modelLayout_ = nullptr;
    // Kept by model id while the provider lists the model, so an update changes rows in place.
    QHash<QString, ModelRow*> modelRows_;
    QList<ModelRow*> shownRows_;
};

} // namespace tovanel
