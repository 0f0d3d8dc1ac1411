/*
 * Feeds clock skews to the follower and checks which offset the storage holds after each one.
 * Three answers in a row that agree store an offset, and a single answer within 30 s clears it.
 * The write may finish after observe() returns, so each step waits for isSettled() before the
 * storage is read. The follower also remembers recent skews, which is why the table test builds a
 * new one for each sequence while the other tests build on that memory.
 */
#include "app/core/network/server_time_follower.h"

#include "app/core/storage/secure_vault.h"
#include "app/core/storage/storage_keys.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>

namespace veltora::test {
namespace {

// One trusted answer after another, and what the vault holds once it has been heard.
struct Step {
    // In seconds; the sequences call a positive skew ahead and a negative one behind.
    qint64 skew;
    // Empty means that no entry exists at all, not that a zero is stored.
    std::optional<QString> stored;
};

struct Sequence {
    const char* name;
    // Put into storage before the follower is built, like an offset left from an earlier run.
    std::optional<QString> before;
    std::vector<Step> steps;
};

class ServerTimeFollowerTest : public ::testing::Test {
protected:
    // A failed ASSERT in here leaves this helper only; the calling test goes on.
    void hear(qint64 skew) {
        follower.observe(skew);
        ASSERT_TRUE(waitFor([this] { return follower.isSettled(); }));
    }
    std::optional<QString> stored() const { return storage.value(vault_keys::kServerTimeOffsetSeconds); }

    // The order matters: the vault is built on the storage and the follower on the vault, and they
    // are destroyed in reverse.
    InMemorySecureStorage storage;
    SecureVault vault{storage};
    ServerTimeFollower follower{vault};
};

TEST_F(ServerTimeFollowerTest, StoresAnOffsetOnlyWhenThreeAnswersInARowAgreeAndOneCloseAnswerClearsIt) {
    // The middle of the three is stored: 120, 121, 119 give 120. The answers 100, 110, 120 lie too
    // far apart to agree, and 200000, 200001, 200000 are held to one day, 86400 s.
    const std::vector<Sequence> sequences{
        {"two minutes ahead: the third answer decides, on the middle value",
         std::nullopt,
         {{120, std::nullopt}, {121, std::nullopt}, {119, "120"}, {120, "120"}}},
        {"behind", std::nullopt, {{-95, std::nullopt}, {-95, std::nullopt}, {-96, "-95"}}},
        {"answers that do not agree on how far change nothing",
         std::nullopt,
         {{100, std::nullopt}, {110, std::nullopt}, {120, std::nullopt}, {300, std::nullopt}}},
        {"nor do answers off in both directions",
         std::nullopt,
         {{40, std::nullopt}, {-40, std::nullopt}, {40, std::nullopt}}},
        {"one answer within 30 s clears a stored offset; a lone answer far off after it does not return it",
         "120",
         {{30, std::nullopt}, {120, std::nullopt}, {120, std::nullopt}, {120, "120"}}},
        {"one answer far off changes no stored offset",
         "120",
         {{300, "120"}, {120, "120"}, {-1, std::nullopt}}},
        {"the offset moves with the clock once three agree again",
         "120",
         {{180, "120"}, {181, "120"}, {180, "180"}}},
        {"no more than a day ahead",
         std::nullopt,
         {{200000, std::nullopt}, {200001, std::nullopt}, {200000, "86400"}}},
        {"no more than a day behind",
         std::nullopt,
         {{-90000, std::nullopt}, {-90000, std::nullopt}, {-90000, "-86400"}}},
        {"a clock a little off needs nothing",
         std::nullopt,
         {{-30, std::nullopt}, {12, std::nullopt}, {0, std::nullopt}}},
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        InMemorySecureStorage freshStorage;
        if (sequence.before) {
            freshStorage.set(vault_keys::kServerTimeOffsetSeconds, *sequence.before);
        }
        SecureVault freshVault(freshStorage);
        ServerTimeFollower fresh(freshVault);
        for (const Step& step : sequence.steps) {
            fresh.observe(step.skew);
            ASSERT_TRUE(waitFor([&] { return fresh.isSettled(); }));
            EXPECT_EQ(freshStorage.value(vault_keys::kServerTimeOffsetSeconds), step.stored) << step.skew;
        }
    }
}

// The offset goes with the binding; the next agreeing answer stores it for the next one.
TEST_F(ServerTimeFollowerTest, AnOffsetClearedWithTheBindingComesBackWithTheNextAgreeingAnswer) {
    for (qint64 skew : {120, 120, 120}) {
        hear(skew);
    }
    ASSERT_EQ(stored(), "120");
    runTask(vault.clearDeviceBindingState());
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_EQ(runTask(vault.readTimeOffsetSeconds()), 0);
    // The follower still remembers 120 and 120, so this one answer completes three, and their
    // middle value is 120, not 121.
    hear(121);
    EXPECT_EQ(stored(), "120") << "the last three still agree";
    EXPECT_EQ(runTask(vault.readTimeOffsetSeconds()), 120);
}

// A keyring that cannot be written loses nothing and tries again on a later answer; an answer that
// asks for what is stored writes nothing.
TEST_F(ServerTimeFollowerTest, AFailedWriteIsTriedAgainAndAnUnchangedOffsetIsNotWritten) {
    // Only writes of this one key fail.
    storage.failOn(StorageOperation::Write, vault_keys::kServerTimeOffsetSeconds);
    for (qint64 skew : {120, 120, 120}) {
        hear(skew);
    }
    EXPECT_EQ(stored(), std::nullopt);
    storage.clearFailures();
    hear(120);
    EXPECT_EQ(stored(), "120");
    // Forgets the successful write above, so the loop sees just the calls caused by the last
    // answer.
    storage.clearCalls();
    hear(120);
    for (const StorageCall& call : storage.calls()) {
        EXPECT_NE(call.operation, StorageOperation::Write);
    }
}

}  // namespace
}  // namespace veltora::test
