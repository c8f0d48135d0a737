/*
 * Gets the store's key out of one keyring item, making the item when there is none, and words the
 * failures for the user. loadOrCreate sorts the vault's reading into found, failed and absent, and
 * carries a failure as plain fields; description() turns those into text only when asked, in the
 * language then in use.
 */
#include "store/store_key.h"

#include "build_config.h"
#include "text/l10n.h"

#include <variant>

namespace tovanel::StoreKey {

QString service()
{
    return QStringLiteral(TOVANEL_APP_ID ".store");
}

QString account()
{
    return QStringLiteral("store");
}

QString Failure::description() const
{
    QString reason;
    switch (kind) {
    case Kind::keychain:
        // The keyring's own words are passed on as they are; the status number stands in only when
        // there are none.
        reason = message.isEmpty()
            ? L10n::text(QStringLiteral("error {status}"), { { QStringLiteral("status"), status } })
            : message;
        break;
    case Kind::wrongLength:
        // Replacing the item would lose every file sealed so far, so the choice is the user's.
        reason = L10n::counted(
            QStringLiteral("its keyring item (service \"{service}\", account \"{account}\") holds "
                           "{count} bytes, but a key is {size} bytes. Put the right key back into that "
                           "item, or remove the item to start with a new key (what Tovanel kept so far "
                           "is then set aside unread)."),
            foundBytes,
            { { QStringLiteral("service"), service() }, { QStringLiteral("account"), account() },
                { QStringLiteral("size"), SymmetricKey::size } });
        break;
    case Kind::noRandomKey:
        reason
            = L10n::text(QStringLiteral("no new key could be made, as the system's random source failed."));
        break;
    }
    return L10n::text(QStringLiteral("The keyring would not give Tovanel its key: {reason}"),
        { { QStringLiteral("reason"), reason } });
}

Result<Loaded, Failure> loadOrCreate(KeyVault& vault)
{
    const KeyVault::Reading reading = vault.read();

    if (const auto* found = std::get_if<KeyVault::Found>(&reading)) {
        if (auto key = SymmetricKey::fromBytes(found->data))
            return Loaded { *key, false };
        // An item of 31 bytes ends here with foundBytes 31: it is reported, not overwritten.
        return Failure { Failure::Kind::wrongLength, 0, {}, found->data.size() };
    }

    if (const auto* failure = std::get_if<KeyVault::Failure>(&reading))
        return Failure { Failure::Kind::keychain, failure->status, failure->message, 0 };

    // Found and failed readings have returned above, so only a missing item gets this far.
    const auto key = SymmetricKey::random();
    if (!key)
        return Failure { Failure::Kind::noRandomKey, 0, {}, 0 };
    // The key is handed out only once the keyring has accepted it: files sealed with an unsaved
    // key could not be opened in the next run.
    if (const auto refused = vault.write(key->bytes()))
        return Failure { Failure::Kind::keychain, refused->status, refused->message, 0 };
    return Loaded { *key, true };
}

} // namespace tovanel::StoreKey
