/*
 * Makes drafts with a fresh random id, either empty or filled from a stored provider.
 */
#include "ui/settings/provider_draft.h"

namespace tovanel {

ProviderDraft ProviderDraft::adding()
{
    ProviderDraft draft;
    draft.id = QUuid::createUuid();
    return draft;
}

ProviderDraft ProviderDraft::editing(const Provider& provider)
{
    ProviderDraft draft;
    draft.id = QUuid::createUuid();
    draft.providerID = provider.id;
    draft.name = provider.name;
    draft.address = provider.address;
    draft.key = provider.key.value_or(QString());
    draft.api = provider.api;
    // Counts as chosen, so editing the address later does not guess again.
    draft.apiChosen = true;
    return draft;
}

} // namespace tovanel
