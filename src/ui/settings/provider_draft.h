#pragma once

#include "compute/provider.h"
#include "compute/provider_api.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace tovanel {

// The provider being added or edited in the editing band, as typed. The stored provider changes
// only when a save of the draft succeeds.
struct ProviderDraft {
    // New for every opening of the band, so the band can tell a new draft from its own.
    QUuid id;
    // None while a provider is being added.
    std::optional<QUuid> providerID;
    QString name;
    QString address;
    // Empty for none.
    QString key;
    ProviderAPI api = ProviderAPI::openai;
    // The interface was chosen, not guessed from the address.
    bool apiChosen = false;

    // The built-in local provider, whose address and interface are fixed.
    bool isLocal() const { return providerID == Provider::localID; }

    // An empty draft for adding a provider.
    static ProviderDraft adding();
    // A draft of a stored provider.
    static ProviderDraft editing(const Provider& provider);

    bool operator==(const ProviderDraft&) const = default;
};

} // namespace tovanel
