#include "pages/camp/PageQuery.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct QueryCase {
    const char* query;
    const char* name;
    const char* expected;
};

class QueryParamTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(QueryParamTest, ReadsTheFirstMatchingPair) {
    const QueryCase& c = GetParam();
    EXPECT_EQ(queryParam(c.query, c.name), c.expected) << "query \"" << c.query << "\", name \"" << c.name << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueryParamTest,
    ::testing::Values(
        QueryCase{"page=markt&cat=items", "page", "markt"},
        QueryCase{"page=markt&cat=items", "cat", "items"},
        QueryCase{"page=liga&view=clan&x=1", "view", "clan"},
        // the first match wins, later ones are not looked at
        QueryCase{"cat=a&cat=b", "cat", "a"},
        QueryCase{"page=markt", "cat", ""},
        QueryCase{"", "page", ""},
        // names are compared exactly
        QueryCase{"Page=markt", "page", ""},
        QueryCase{"pages=markt", "page", ""},
        QueryCase{"xpage=markt&page=bank", "page", "bank"},
        QueryCase{"page=markt", "pag", ""},
        // a piece without "=" never matches, not even one that is the name itself
        QueryCase{"page&page=bank", "page", "bank"},
        QueryCase{"page", "page", ""},
        // only the first "=" splits; the value keeps the rest
        QueryCase{"redirect=a=b&c=d", "redirect", "a=b"},
        QueryCase{"page=", "page", ""},
        QueryCase{"page=&cat=x", "cat", "x"},
        QueryCase{"=value", "", "value"},
        QueryCase{"a=1&&b=2", "b", "2"},
        QueryCase{"a=1&", "a", "1"},
        // no decoding
        QueryCase{"name=Gr%C3%BCn+Blau", "name", "Gr%C3%BCn+Blau"},
        QueryCase{"a%3Db=c", "a%3Db", "c"},
        // a path and "?" in front belong to the first name
        QueryCase{"client/page.php?page=lager", "page", ""},
        QueryCase{"client/page.php?page=lager", "client/page.php?page", "lager"},
        QueryCase{"?page=lager&view=x", "view", "x"}));

}  // namespace
