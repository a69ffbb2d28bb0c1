// The owner file of the saved iSCSI lines as the start reads it: a line
// holds a record only in its one form, the first line of a number or an
// identity holds it, and the numbers go to the recorded adapters, then to
// free instance numbers, then to the lowest free numbers.
#include <cstdio>
#include <cstring>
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

TEST(OwnerFile, LinesHoldARecordOnlyInTheirOneForm)
{
    const std::string longest(VEXO_FIELD_SIZE - 1, 'S');
    const struct {
        std::string text;
        std::string kept;
    } cases[] = {
        {"Arcwright0,AW3SIM00001\nArcwright1,TRL%2C01\n", "Arcwright0,AW3SIM00001\nArcwright1,TRL%2C01\n"},
        {"arcwright7,A", "arcwright7,A\n"}, // no newline at the end, letter case of the key ignored
        {"\n\nArcwright2,A\n\n", "Arcwright2,A\n"},
        {"Arcwright99999,A\nArcwright100000,B\n", "Arcwright99999,A\n"},
        {"Arcwright01,A\nArcwright,A\nArcwright-1,A\nArcwright+1,A\nArcwright 1,A\n", ""},
        {"Arcwright1,\nArcwright1\nArcwright1,A,B\nArcwright1,A B\nArcwright1,A\r\nLogicalHBA1,A\n", ""},
        {"Arcwright3,A\nArcwright3,B\nArcwright4,A\nArcwright5,B\n", "Arcwright3,A\nArcwright5,B\n"},
        {std::string("Arcwright1,A\0B\nArcwright2,C\n", 28), "Arcwright2,C\n"},
        {"Arcwright1," + longest + "\nArcwright2," + longest + "S\n", "Arcwright1," + longest + "\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<vexo_owner_claim> none;
        std::string out;
        EXPECT_FALSE(vexo_claim_file_numbers(c.text.data(), c.text.size(), &none, &out));
        EXPECT_EQ(c.kept, out);
    }
}

TEST(OwnerFile, NumbersGoToRecordsThenToFreeInstanceNumbersThenToTheLowestFree)
{
    const std::string text = "Arcwright1,A\nArcwright0,GONE\nArcwright1,B\n";
    std::vector<vexo_owner_claim> claims = {claim("B", 1), claim("A", 0), claim("C", 2), claim("D", 4)};
    std::string out;
    EXPECT_TRUE(vexo_claim_file_numbers(text.data(), text.size(), &claims, &out));
    const int numbers[] = {3, 1, 2, 4};
    const bool fresh[] = {true, false, true, true};
    for (size_t i = 0; i < claims.size(); ++i) {
        SCOPED_TRACE(claims[i].identity);
        EXPECT_EQ(numbers[i], claims[i].number);
        EXPECT_EQ(fresh[i], claims[i].fresh);
    }
    EXPECT_EQ("Arcwright1,A\nArcwright0,GONE\nArcwright3,B\nArcwright2,C\nArcwright4,D\n", out);

    // Read again, the file gives the same numbers and needs no write.
    std::string again;
    EXPECT_FALSE(vexo_claim_file_numbers(out.data(), out.size(), &claims, &again));
    EXPECT_EQ(out, again);
    for (size_t i = 0; i < claims.size(); ++i)
        EXPECT_EQ(numbers[i], claims[i].number);
}

} // namespace owner_file_test
} // namespace
