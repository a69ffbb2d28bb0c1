// The owner file of the saved iSCSI lines as the start reads it: a text is
// records alone or gives no adapter a number (an empty one too, where no
// file at all is the first start); the numbers go to the recorded adapters,
// then, only where no line can be handed to another adapter, to free
// instance numbers and then to the lowest numbers no record and no saved
// line holds, while the file stays within its bound.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mgmt/aw/vexo-backend/adapter/saved_owners.h"

namespace
{
namespace owner_file_test
{

vexo_owner_claim claim(const char *identity, int instance)
{
    vexo_owner_claim c;
    std::memset(&c, 0, sizeof c);
    std::snprintf(c.identity, sizeof c.identity, "%s", identity);
    c.instance = instance;
    c.number = -1;
    return c;
}

const std::set<int> kNoLines;
// The instance numbers of the adapters there.
const std::set<int> kPresent = {0, 1, 2, 3, 4, 5};

vexo_owner_rules rules(bool all_started, const std::set<int> *lines = &kNoLines,
                       const std::set<int> *instances = &kPresent, size_t max_size = VEXO_OWNERS_MAX_BYTES)
{
    return vexo_owner_rules{all_started, instances, lines, max_size};
}

TEST(OwnerFile, OnlyRecordsAloneNumberAnyAdapter)
{
    const std::string longest(VEXO_FIELD_SIZE - 1, 'S');
    const struct {
        std::string text;
        bool sound;
    } cases[] = {
        {"", false},
        {"Arcwright0,AW3SIM00001\nArcwright1,TRL%2C01\n", true},
        {"arcwright7,A\nArcwright99999,B\n", true},
        {"Arcwright1," + longest + "\n", true},
        {"Arcwright7,A", false}, // no newline at the end
        {"Arcwright2,A\n\n", false},
        {"\nArcwright2,A\n", false},
        {"Arcwright2,A\r\n", false},
        {"Arcwright2,A \n", false},
        {"Arcwright100000,B\n", false},
        {"Arcwright01,A\n", false},
        {"Arcwright,A\n", false},
        {"Arcwright-1,A\n", false},
        {"Arcwright 1,A\n", false},
        {"Arcwright1,\n", false},
        {"Arcwright1\n", false},
        {"Arcwright1,A,B\n", false},
        {"LogicalHBA1,A\n", false},
        {"Arcwright3,A\nArcwright3,B\n", false},
        {"Arcwright3,A\nArcwright4,A\n", false},
        {std::string("Arcwright1,A\0B\n", 15), false},
        {"Arcwright2," + longest + "S\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<vexo_owner_claim> claims = {claim("AW3SIM00001", 0), claim("NEW", 5)};
        std::string out;
        const int r = vexo_claim_file_numbers(c.text.data(), c.text.size(), &claims, rules(true), &out);
        if (!c.sound) {
            EXPECT_EQ(VEXO_OWNERS_UNSOUND, r);
            for (const vexo_owner_claim &k : claims) {
                EXPECT_EQ(-1, k.number);
                EXPECT_EQ(c.text.empty() ? VEXO_FILE_NUMBER_EMPTY : VEXO_FILE_NUMBER_UNSOUND, k.state);
            }
            continue;
        }
        // A sound text is kept as it stands, the new records after it.
        EXPECT_EQ(VEXO_OWNERS_WRITE, r);
        EXPECT_EQ(0u, out.find(c.text));
        EXPECT_EQ(VEXO_FILE_NUMBER_GIVEN, claims[1].state);
    }

    // No file at all holds no record: the new records are the whole text.
    std::vector<vexo_owner_claim> claims = {claim("AW3SIM00001", 0)};
    std::string out;
    EXPECT_EQ(VEXO_OWNERS_WRITE, vexo_claim_file_numbers(nullptr, 0, &claims, rules(true), &out));
    EXPECT_EQ("Arcwright0,AW3SIM00001\n", out);
}

TEST(OwnerFile, NumbersGoToRecordsThenToFreeInstanceNumbersThenToTheLowestFree)
{
    // Number 2 is carried by saved lines of the adapter of instance 2, which
    // claims none (its identity could not be read).
    const std::set<int> lines = {0, 2};
    const std::string text = "Arcwright1,A\nArcwright0,GONE\n";
    std::vector<vexo_owner_claim> claims = {claim("B", 1), claim("A", 0), claim("C", 3), claim("D", 4)};
    std::string out;
    EXPECT_EQ(VEXO_OWNERS_WRITE, vexo_claim_file_numbers(text.data(), text.size(), &claims, rules(true, &lines), &out));
    const int numbers[] = {5, 1, 3, 4};
    const bool fresh[] = {true, false, true, true};
    for (size_t i = 0; i < claims.size(); ++i) {
        SCOPED_TRACE(claims[i].identity);
        EXPECT_EQ(numbers[i], claims[i].number);
        EXPECT_EQ(fresh[i], claims[i].fresh);
        EXPECT_EQ(VEXO_FILE_NUMBER_GIVEN, claims[i].state);
    }
    EXPECT_EQ(text + "Arcwright5,B\nArcwright3,C\nArcwright4,D\n", out);

    // Read again, the file gives the same numbers and needs no write.
    std::string again;
    EXPECT_EQ(VEXO_OWNERS_KEPT, vexo_claim_file_numbers(out.data(), out.size(), &claims, rules(false, nullptr), &again));
    for (size_t i = 0; i < claims.size(); ++i) {
        EXPECT_EQ(numbers[i], claims[i].number);
        EXPECT_FALSE(claims[i].fresh);
    }
}

TEST(OwnerFile, AnAdapterWithoutARecordTakesANumberOnlyWhereNoLineCanBeHandedOn)
{
    const std::string text = "Arcwright0,A\n";
    const std::set<int> covered = {0}, unowned = {0, 1}, gone = {0, 1, 7}, present = {0, 1};
    const struct {
        const char *what;
        vexo_owner_rules rules;
        int number; // -1: none
        int state;  // of the one without a record
    } cases[] = {
        // Its instance number is recorded; 1 is an unowned line's.
        {"every listed adapter started", rules(true, &unowned, &present), 2, VEXO_FILE_NUMBER_GIVEN},
        {"no line without a record", rules(false, &covered), 1, VEXO_FILE_NUMBER_GIVEN},
        {"no line at all", rules(false, &kNoLines), 1, VEXO_FILE_NUMBER_GIVEN},
        {"a listed adapter missing, a line without a record", rules(false, &unowned), -1, VEXO_FILE_NUMBER_UNSURE},
        {"every listed adapter started, a line without a record of no adapter here", rules(true, &gone, &present),
         -1, VEXO_FILE_NUMBER_GONE},
        {"the saved files unread", rules(true, nullptr), -1, VEXO_FILE_NUMBER_UNSURE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<vexo_owner_claim> claims = {claim("A", 1), claim("B", 0)};
        std::string out;
        const int r = vexo_claim_file_numbers(text.data(), text.size(), &claims, c.rules, &out);
        // The recorded adapter has its number whatever becomes of the others.
        EXPECT_EQ(0, claims[0].number);
        EXPECT_EQ(VEXO_FILE_NUMBER_GIVEN, claims[0].state);
        const bool numbered = c.number >= 0;
        EXPECT_EQ(numbered ? VEXO_OWNERS_WRITE : VEXO_OWNERS_KEPT, r);
        EXPECT_EQ(c.state, claims[1].state);
        EXPECT_EQ(c.number, claims[1].number);
    }
}

TEST(OwnerFile, ARecordThatWouldPassTheBoundIsNotMade)
{
    const std::string text = "Arcwright0,A\n";
    const std::string b = "Arcwright1,B\n";
    std::vector<vexo_owner_claim> claims = {claim("A", 0), claim("B", 1), claim("CC", 2)};
    std::string out;
    EXPECT_EQ(VEXO_OWNERS_WRITE, vexo_claim_file_numbers(text.data(), text.size(), &claims,
                                                         rules(true, &kNoLines, &kPresent, text.size() + b.size()),
                                                         &out));
    EXPECT_EQ(text + b, out);
    EXPECT_EQ(1, claims[1].number);
    EXPECT_EQ(-1, claims[2].number);
    EXPECT_EQ(VEXO_FILE_NUMBER_FULL, claims[2].state);

    // With no room at all nothing is to be written.
    claims = {claim("B", 1)};
    EXPECT_EQ(VEXO_OWNERS_KEPT, vexo_claim_file_numbers(text.data(), text.size(), &claims,
                                                        rules(true, &kNoLines, &kPresent, text.size() + 1), &out));
    EXPECT_EQ(VEXO_FILE_NUMBER_FULL, claims[0].state);
}

} // namespace owner_file_test
} // namespace
