/*
 * Runs StoreKey::loadOrCreate() against a FakeKeyVault in each state the keyring item can be in:
 * absent, 32 bytes long, of another length, unreadable, or refused on writing. Each test sets the
 * vault's item or failure, loads, then compares the result with the item and the count of writes.
 * The rule behind them is that a new key is made just when the vault answers that there is no
 * item, because documents sealed with an earlier key do not open with a new one.
 */
#include "store/store_key.h"

#include "fake_key_vault.h"

#include <qt6keychain/keychain.h>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

using Kind = StoreKey::Failure::Kind;

TEST(StoreKeyTest, TheItemIsTheApplicationIdWithStore)
{
    // An item stored under other names would not be found, and loadOrCreate() would then make a
    // new key.
    EXPECT_EQ(StoreKey::service(), QStringLiteral("org.tovanel.Tovanel.store"));
    EXPECT_EQ(StoreKey::account(), QStringLiteral("store"));
}

TEST(StoreKeyTest, NoItemMakesAKeyOnceAndTheNextLoadFindsIt)
{
    FakeKeyVault vault;

    const auto first = StoreKey::loadOrCreate(vault);
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(first.value().created);
    // ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(vault.item);
    EXPECT_EQ(*vault.item, first.value().key.bytes());
    EXPECT_EQ(vault.writes, 1);

    const auto second = StoreKey::loadOrCreate(vault);
    ASSERT_TRUE(second.ok());
    EXPECT_FALSE(second.value().created);
    EXPECT_EQ(second.value().key, first.value().key);
    // Still 1 after two loads: the second load read the item and stored nothing.
    EXPECT_EQ(vault.writes, 1);
}

TEST(StoreKeyTest, A32ByteItemIsTheKey)
{
    FakeKeyVault vault;
    vault.item = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

    const auto loaded = StoreKey::loadOrCreate(vault);

    ASSERT_TRUE(loaded.ok());
    EXPECT_FALSE(loaded.value().created);
    EXPECT_EQ(loaded.value().key.bytes(), *vault.item);
    EXPECT_EQ(vault.writes, 0);
}

TEST(StoreKeyTest, TwoNewKeysDiffer)
{
    FakeKeyVault first;
    FakeKeyVault second;
    // Each load has a vault of its own, so the second cannot find the first one's item; a fixed
    // key would fail here.
    EXPECT_NE(StoreKey::loadOrCreate(first).value().key, StoreKey::loadOrCreate(second).value().key);
}

// ---- An item that is not a key ------------------------------------------------------------------

class WrongLength : public ::testing::TestWithParam<qsizetype> { };

TEST_P(WrongLength, FailsWithTheLengthAndLeavesTheItemAlone)
{
    FakeKeyVault vault;
    // Length 0 gives an item that is present but empty. It must fail with foundBytes 0 and not
    // count as "no such item".
    vault.item = QByteArray(GetParam(), 'x');

    const auto loaded = StoreKey::loadOrCreate(vault);

    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.failure().kind, Kind::wrongLength);
    EXPECT_EQ(loaded.failure().foundBytes, GetParam());
    EXPECT_EQ(vault.writes, 0);
    EXPECT_EQ(*vault.item, QByteArray(GetParam(), 'x'));
}

// 31 and 33 lie on either side of the one accepted length, 32.
INSTANTIATE_TEST_SUITE_P(Lengths, WrongLength, ::testing::Values(0, 1, 16, 31, 33, 64));

TEST(StoreKeyTest, AWrongLengthSaysWhatIsWrongAndWhatToDo)
{
    FakeKeyVault vault;
    vault.item = QByteArray(31, 'x');

    EXPECT_EQ(StoreKey::loadOrCreate(vault).failure().description(),
        QStringLiteral("The keyring would not give Tovanel its key: its keyring item (service "
                       "\"org.tovanel.Tovanel.store\", account \"store\") holds 31 bytes, but a key is 32 "
                       "bytes. Put the right key back into that item, or remove the item to start with a "
                       "new key (what Tovanel kept so far is then set aside unread)."));
}

// ---- A keyring that does not answer "no such item" ----------------------------------------------

struct VaultTrouble {
    // Becomes the end of the test's name, so it must be unique and hold just letters, digits or
    // underscores.
    const char* name;
    KeyVault::Failure failure;
    // The whole text expected from StoreKey's failure, in UTF-8, not the vault's own message.
    const char* description;
};

class ReadFails : public ::testing::TestWithParam<VaultTrouble> { };

TEST_P(ReadFails, NothingIsMadeAndTheReasonIsPassedOn)
{
    FakeKeyVault vault;
    vault.readFailure = GetParam().failure;

    const auto loaded = StoreKey::loadOrCreate(vault);

    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.failure().kind, Kind::keychain);
    EXPECT_EQ(loaded.failure().status, GetParam().failure.status);
    EXPECT_EQ(loaded.failure().description(), QString::fromUtf8(GetParam().description));
    // A keyring that cannot be read may still hold the key, so writing here could replace it.
    EXPECT_EQ(vault.writes, 0);
    EXPECT_FALSE(vault.item);
}

// The last case has an empty message, so the description falls back to the status number:
// QKeychain::AccessDenied is 4, which gives "error 4".
INSTANTIATE_TEST_SUITE_P(Troubles, ReadFails,
    ::testing::Values(
        VaultTrouble { "locked", { QKeychain::OtherError, QStringLiteral("Cannot unlock the collection") },
            "The keyring would not give Tovanel its key: Cannot unlock the collection" },
        VaultTrouble { "noService",
            { QKeychain::NoBackendAvailable, QStringLiteral("No keychain service available") },
            "The keyring would not give Tovanel its key: No keychain service available" },
        VaultTrouble { "refused", { QKeychain::AccessDeniedByUser, QStringLiteral("Access denied") },
            "The keyring would not give Tovanel its key: Access denied" },
        VaultTrouble { "noMessage", { QKeychain::AccessDenied, QString() },
            "The keyring would not give Tovanel its key: error 4" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoreKeyTest, AKeyringThatWillNotAddTheItemFails)
{
    FakeKeyVault vault;
    // With no item and no readFailure, the load gets as far as the write. A key that could not be
    // stored must not be handed out, since the next load would not find it.
    vault.writeFailure = KeyVault::Failure { QKeychain::OtherError,
        QStringLiteral("Cannot create an item in a locked collection") };

    const auto loaded = StoreKey::loadOrCreate(vault);

    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.failure().kind, Kind::keychain);
    EXPECT_EQ(loaded.failure().description(),
        QStringLiteral(
            "The keyring would not give Tovanel its key: Cannot create an item in a locked collection"));
    EXPECT_FALSE(vault.item);
}

} // namespace
} // namespace tovanel
