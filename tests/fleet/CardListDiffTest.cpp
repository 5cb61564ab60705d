/*
 * Tests DiffCardLists, which matches two linked chains of CardRecord by Code and splits them into
 * cards held only on the device, cards held only in the store, and cards whose compared fields
 * differ, each with a bitmask of those fields. CardFieldNames turns such a mask into field names.
 * The helpers build the chains over vectors the test owns, with each record's `next` pointing into
 * the vector. An optional third argument limits which fields count. The second test shows that
 * codes match with case kept, that the later of two device cards with one code is the one
 * compared, and that ID, Owner and a day value of 2 are not differences.
 */
#include "fleet/CardListDiff.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// A chain over the given cards, which the test keeps.
CardRecord* Chain(std::vector<CardRecord>& cards)
{
    // Points each card at the one after it and the last at nullptr. The pointers go into the
    // vector's storage, so the vector must not grow after this call.
    for (size_t i = 0; i < cards.size(); ++i)
        cards[i].next = i + 1 < cards.size() ? &cards[i + 1] : nullptr;
    return cards.empty() ? nullptr : &cards[0];
}

// Sets every compared field to a fixed value, so a case that changes one field on one copy differs
// from the other copy in that field alone.
CardRecord Card(const char* code)
{
    CardRecord c;
    c.Code = QString::fromLatin1(code);
    c.Name = QStringLiteral("N");
    c.DoorNumber = QStringLiteral("1");
    c.Mon = 1;
    c.TimeStart = QStringLiteral("00:00");
    c.TimeEnd = QStringLiteral("23:59");
    c.WebRelay = 1;
    c.Owner = QStringLiteral("1;");
    c.ID = 7;
    return c;
}

} // namespace

TEST(CardListDiff, EachFieldIsNamedAndOnlyMaskedFieldsCount)
{
    struct Case {
        void (*change)(CardRecord&);
        unsigned field;
    };
    // Each case changes one field on the device copy; `field` is the single bit the diff must
    // report for it.
    const Case cases[] = {
        {[](CardRecord& c) { c.Name = QStringLiteral("M"); }, kCardName},
        {[](CardRecord& c) { c.DoorNumber = QStringLiteral("12"); }, kCardDoorNumber},
        {[](CardRecord& c) { c.Sun = 1; }, kCardDays},
        {[](CardRecord& c) { c.TimeStart = QStringLiteral("06:00"); }, kCardTimeStart},
        {[](CardRecord& c) { c.TimeEnd = QStringLiteral("20:00"); }, kCardTimeEnd},
        {[](CardRecord& c) { c.WebRelay = 2; }, kCardWebRelay},
        {[](CardRecord& c) { c.Tags = 2; }, kCardTags},
        {[](CardRecord& c) { c.Frequency = 3; }, kCardFrequency},
    };
    for (const Case& k : cases) {
        std::vector<CardRecord> device{Card("AA")}, stored{Card("AA")};
        k.change(device[0]);
        const CardListDiff d = DiffCardLists(Chain(device), Chain(stored));
        ASSERT_EQ(d.changed.size(), 1u) << k.field;
        EXPECT_EQ(d.changed[0].fields, k.field);
        EXPECT_EQ(CardFieldNames(k.field).size(), 1);
        EXPECT_TRUE(d.onlyOnDevice.empty() && d.onlyStored.empty());
        // A field outside kWrittenCardFields must leave the masked diff empty, and one inside it
        // must not.
        const bool written = (k.field & kWrittenCardFields) != 0;
        // Chain already cleared `next` on the one-card vectors, so passing the first elements
        // directly compares single cards.
        EXPECT_EQ(DiffCardLists(&device[0], &stored[0], kWrittenCardFields).Empty(), !written);
    }
    // A mask of two bits gives two names, in this order.
    EXPECT_EQ(CardFieldNames(kCardDoorNumber | kCardTimeEnd),
              (QStringList{QStringLiteral("doorNumber"), QStringLiteral("timeEnd")}));
}

TEST(CardListDiff, CodesMatchExactlyAndTheLaterDuplicateCounts)
{
    // ID and owner never count; a day set to 2 is off, as a card file writes it.
    std::vector<CardRecord> device{Card("AA"), Card("bb"), Card("AA"), Card("CC")};
    // Only the first AA differs from the stored AA, so a change would show if the first duplicate
    // were the one compared.
    device[0].Name = QStringLiteral("first");
    device[3].ID = 99;
    device[3].Owner = QStringLiteral("2;");
    device[3].Tue = 2;
    std::vector<CardRecord> stored{Card("CC"), Card("BB"), Card("AA")};
    const CardListDiff d = DiffCardLists(Chain(device), Chain(stored));
    EXPECT_TRUE(d.changed.empty()) << "the later AA matches, the first one is overwritten";
    ASSERT_EQ(d.onlyOnDevice.size(), 1u);
    EXPECT_EQ(d.onlyOnDevice[0].Code, QStringLiteral("bb"));
    // The copy in the result carries no link into the device chain.
    EXPECT_EQ(d.onlyOnDevice[0].next, nullptr);
    ASSERT_EQ(d.onlyStored.size(), 1u);
    EXPECT_EQ(d.onlyStored[0].Code, QStringLiteral("BB"));

    // A null chain counts as empty, so every stored card lands in onlyStored.
    EXPECT_TRUE(DiffCardLists(nullptr, nullptr).Empty());
    EXPECT_EQ(DiffCardLists(nullptr, Chain(stored)).onlyStored.size(), 3u);
}
