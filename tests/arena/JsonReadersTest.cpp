/*
 * Pins down the readers that take values out of parsed JSON, the depth checks that keep nesting
 * bounded, and the parser that returns an object or null. Most tests run a table of cases: a
 * member is wrapped under one key, read back with a default that no good case yields by accident,
 * and compared. Two families of readers are held side by side, since they differ in how floats
 * become text and in whether an empty text counts as present. The depth count on raw text then
 * serves as the yardstick for the parser, together with the library's own result. No test shares
 * state with another.
 */
#include "arena/core/JsonReaders.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

using nlohmann::json;

namespace {

// Each case reads key "v" of the object {"v": <member>}.
json holding(const char* memberJson) { return json{{"v", json::parse(memberJson)}}; }

}  // namespace

// Text is read up to its first character that is no number, so " 7kg" gives 7 and "0x10" gives 16.
// Text without a number, text beyond the range of a double, null, arrays and objects give the
// default, while false is a real 0.
TEST(JsonReaders, NumbersAcceptNumericTextAndFlags) {
    const struct {
        const char* member;
        double expected;
    } cases[] = {
        {R"("42.5")", 42.5}, {R"("x")", -1}, {"true", 1}, {"false", 0}, {"null", -1}, {"[1]", -1}, {"{}", -1},
        {R"(" 7kg")", 7},    {R"("1e999")", -1}, {R"("")", -1}, {"3", 3}, {"18446744073709551615", 18446744073709551615.0},
        {R"("0x10")", 16},   {"-2.25", -2.25},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(jsonNumber(holding(c.member), "v", -1), c.expected) << c.member;
    EXPECT_DOUBLE_EQ(jsonNumber(json::array({1, 2}), "v", 5), 5);  // not an object: every key is missing
    EXPECT_DOUBLE_EQ(jsonNumber(holding("1"), "w", 9), 9);
    EXPECT_DOUBLE_EQ(msgNumber(holding(R"("12abc")"), "v", 0), 12);
}

// A false reads as 0 and not as the default 3, as with doubles. The range check has to use the
// float limit of about 3.4e38, otherwise "1e39" would turn into infinity.
TEST(JsonReaders, FloatsHaveTheirOwnRange) {
    EXPECT_FLOAT_EQ(jsonFloat(holding(R"("1.5")"), "v", 0), 1.5f);
    EXPECT_FLOAT_EQ(jsonFloat(holding("false"), "v", 3), 0.0f);
    EXPECT_FLOAT_EQ(jsonFloat(holding(R"("1e39")"), "v", 4), 4.0f);  // beyond float, though a double holds it
    EXPECT_FLOAT_EQ(jsonFloat(holding("2"), "v", 0), 2.0f);
}

// The json readers keep a float's JSON spelling, so 12.0 stays "12.0"; the msg reader prints six
// decimals, so 1.5 becomes "1.500000". Integers read the same in both. Flags and arrays never
// become text here: they give the default, or "" from jsonText, which takes none.
TEST(JsonReaders, TextsFromNumbersFollowEachFamily) {
    EXPECT_EQ(jsonString(holding("12"), "v", "d"), "12");
    EXPECT_EQ(jsonString(holding("-3"), "v", "d"), "-3");
    EXPECT_EQ(jsonString(holding("12.0"), "v", "d"), "12.0");
    EXPECT_EQ(jsonString(holding("0.5"), "v", "d"), "0.5");
    EXPECT_EQ(jsonString(holding("true"), "v", "d"), "d");
    EXPECT_EQ(jsonString(holding("[]"), "v", "d"), "d");
    EXPECT_EQ(jsonString(holding(R"("as is")"), "v", "d"), "as is");
    EXPECT_EQ(jsonText(holding("null"), "v"), "");
    EXPECT_EQ(jsonText(holding("7"), "v"), "7");
    EXPECT_EQ(jsonText(holding("false"), "v"), "");
    EXPECT_EQ(msgString(holding("1.5"), "v", "d"), "1.500000");
    EXPECT_EQ(msgString(holding("-3"), "v", "d"), "-3");
    EXPECT_EQ(msgString(holding("2.0"), "v", "d"), "2.000000");
}

// Of the texts only the exact "1" and "true" count, without trimming or ignoring case. A number
// counts when it is not zero, so 0.5 must not be truncated to an integer first.
TEST(JsonReaders, FlagsAreStrict) {
    const struct {
        const char* member;
        bool expected;
    } cases[] = {
        {R"("1")", true}, {R"("true")", true}, {"0.5", true}, {"true", true},  {"-1", true},
        {R"("TRUE")", false}, {R"("0")", false}, {R"(" true")", false}, {R"("yes")", false},
        {"0", false},     {"{}", false},     {"null", false}, {"false", false}, {"[1]", false},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonBool(holding(c.member), "v"), c.expected) << c.member;
    // NaN has no JSON spelling, so the object is built directly. It compares unequal to 0 and
    // therefore reads as true.
    EXPECT_TRUE(jsonBool(json{{"v", std::nan("")}}, "v"));
}

// The families part only on "": absent for jsonHas, present for msgHas. Null is absent for both,
// while 0, false and empty containers are present, so presence says nothing about truth.
TEST(JsonReaders, PresenceDiffersOnEmptyTexts) {
    const struct {
        const char* member;
        bool json;
        bool msg;
    } cases[] = {
        {R"("")", false, true}, {"null", false, false}, {"0", true, true}, {"false", true, true},
        {R"("x")", true, true}, {"[]", true, true},     {"{}", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jsonHas(holding(c.member), "v"), c.json) << c.member;
        EXPECT_EQ(msgHas(holding(c.member), "v"), c.msg) << c.member;
    }
    EXPECT_FALSE(jsonHas(holding("1"), "missing"));
    EXPECT_FALSE(msgHas(json("text"), "v"));
}

// A plain value has depth 0 and each array or object around it adds one, even an empty one. In
// [[1],{"a":[[]]},3] the path outer array, object, array, inner array makes 4, so limit 3 is
// exceeded and limit 4 is not.
TEST(JsonReaders, DepthIsCountedWithoutRecursion) {
    const struct {
        const char* value;
        std::size_t limit;
        bool deeper;
    } cases[] = {
        {"5", 0, false},  {"[]", 0, true},    {"[]", 1, false},  {"{}", 1, false},
        {"[1,[2]]", 1, true}, {"[1,[2]]", 2, false}, {R"([[1],{"a":[[]]},3])", 3, true},
        {R"([[1],{"a":[[]]},3])", 4, false}, {R"({"a":{"b":{}},"c":[]})", 2, true},
        {R"({"a":{"b":{}},"c":[]})", 3, false},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonDeeperThan(json::parse(c.value), c.limit), c.deeper) << c.value << " / " << c.limit;

    // Far deeper than any call stack takes by recursion; the parser and the
    // destructor of this value walk it iteratively too.
    constexpr std::size_t kDeep = 200000;
    // The nesting is exactly kDeep levels, which lets the two checks at kDeep - 1 and kDeep catch
    // a count that is off by one.
    const json deep = json::parse(std::string(kDeep, '[') + std::string(kDeep, ']'));
    EXPECT_TRUE(jsonDeeperThan(deep, 256));
    EXPECT_TRUE(jsonDeeperThan(deep, kDeep - 1));
    EXPECT_FALSE(jsonDeeperThan(deep, kDeep));
    // Many siblings count once.
    std::string wide = "[";
    // This makes 100001 empty arrays inside one outer array, so the depth is 2. A count that did
    // not step back after each sibling would exceed the limit of 2.
    for (int i = 0; i < 100000; ++i) wide += "[],";
    wide += "[]]";
    EXPECT_FALSE(jsonDeeperThan(json::parse(wide), 2));
    EXPECT_TRUE(jsonDeeperThan(json::parse(wide), 1));
}

// Only NaN gives the default; infinities and large values stop at the nearest end of the range.
// The clamp must come before the cast, because casting a double outside the integer's range is
// undefined in C++.
TEST(JsonReaders, IntegersTruncateTowardZeroAndClamp) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        int32_t as32;
        int64_t as64;
    } cases[] = {
        {3.9, 3, 3},
        {-3.9, -3, -3},
        {std::nan(""), -7, -7},  // the default
        {inf, INT32_MAX, INT64_MAX},
        {-inf, INT32_MIN, INT64_MIN},
        {1e300, INT32_MAX, INT64_MAX},
        {2147483647.9, INT32_MAX, 2147483647},
        {2147483648.0, INT32_MAX, 2147483648LL},
        {-2147483649.0, INT32_MIN, -2147483649LL},
        {9223372036854775807.0, INT32_MAX, INT64_MAX},  // rounds to 2^63, one past the end
        {-9223372036854775808.0, INT32_MIN, INT64_MIN},
        {-0.5, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toInt32(c.value, -7), c.as32) << c.value;
        EXPECT_EQ(toInt64(c.value, -7), c.as64) << c.value;
    }
}

// Brackets inside strings do not count, so escapes must be followed: in "\"[[" the quote is
// escaped and the string goes on, while "\\" ends at its last quote and the array after it counts
// as level 2. Surplus closing brackets must not push the count below zero, and unclosed ones count
// in full.
TEST(JsonReaders, TextDepthIsCountedBeforeParsing) {
    const struct {
        const char* text;
        std::size_t limit;
        bool deeper;
    } cases[] = {
        {"5", 0, false},          {"[]", 0, true},           {"[]", 1, false},
        {"[1,[2]]", 1, true},     {"[1,[2]]", 2, false},     {R"({"a":"[[[[["})", 1, false},
        {R"({"a":"\"[["})", 1, false}, {R"({"a":"\\","b":[]})", 1, true}, {"]]]][", 1, false},
        {"[[[", 2, true},         {"", 0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonTextDeeperThan(c.text, c.limit), c.deeper) << c.text << " / " << c.limit;
}

// Null stands for each kind of failure: another JSON type, broken or empty text, trailing
// characters and a number too large for a double. {"a":[[1]]} has three levels, so limit 2 refuses
// it and limit 3 takes it.
TEST(JsonReaders, ObjectsFromTextOrNothing) {
    EXPECT_EQ(parseJsonObject(R"({"t":"state","id":5})", 256), (json{{"t", "state"}, {"id", 5}}));
    for (const char* text : {"[1]", "\"x\"", "7", "null", "{", "{\"a\":1e999}", "", "{}x"})
        EXPECT_TRUE(parseJsonObject(text, 256).is_null()) << text;
    EXPECT_TRUE(parseJsonObject(R"({"a":[[1]]})", 2).is_null());
    EXPECT_TRUE(parseJsonObject(R"({"a":[[1]]})", 3).is_object());
}

// The reader builds the value itself while it checks the depth: whatever it
// returns must be what the library's own parser builds from the same text, and
// null exactly where that is no object or the text nests too deep.
TEST(JsonReaders, ObjectsAreBuiltAsTheLibraryBuildsThem) {
    // The first eight texts are objects, with repeated keys, escapes, a surrogate pair and extreme
    // integers among them. The rest are other types or broken, and must give null at each limit.
    const char* const texts[] = {
        R"({"t":"state","id":1001,"x":-12.5,"ry":1e-3,"isMoving":true,"dust":null,"hp":95,"big":18446744073709551615})",
        R"({"a":[1,[2,[3,{"b":[]}]],{"c":{"d":[{},{"e":null}]}}],"f":"tail"})",
        R"({"list":[{"id":1,"x":2},{"id":3,"x":4}],"n":-9223372036854775808})",
        R"({"k":1,"k":2,"k":[3]})",
        R"({"s":"\u00e4\n\"[{","t":"\ud83d\ude00"})",
        R"(  {"ws" : [ 1 , 2 ] }  )",
        R"({})",
        R"({"a":[[[]]],"b":{"c":{}}})",
        R"([{"a":1}])",
        R"({"a":1,})",
        R"({"a":[1,2})",
        R"({"a":1}{"b":2})",
        R"({"a":tru})",
        R"({"a":-})",
        R"({"a":1e400})",
        R"({"a":"\x"})",
        "",
        "null",
    };
    for (const char* text : texts) {
        // The small limits cut through the nesting of the texts: the second one is six levels
        // deep, so it is refused up to 5 and accepted at 256.
        for (std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4},
                                  std::size_t{5}, std::size_t{256}}) {
            // With exceptions off, broken text gives a discarded value. Its is_object() is false,
            // so the expected value becomes null.
            const json library = json::parse(text, nullptr, false);
            const json expected =
                !jsonTextDeeperThan(text, limit) && library.is_object() ? library : json(nullptr);
            const json got = parseJsonObject(text, limit);
            EXPECT_EQ(got, expected) << text << " / " << limit;
            // Equality treats 1 and 1.0 as the same number, so the printed form is compared too
            // and shows a differing number type.
            EXPECT_EQ(got.dump(), expected.dump()) << text << " / " << limit;
        }
    }
}

// The object is level 1 and the loops add depth - 1 arrays, so the text nests exactly depth
// levels: 256 is still accepted and 257 is not.
TEST(JsonReaders, DeepTextsAreRefusedAtTheLimitAndNotBefore) {
    for (std::size_t depth : {std::size_t{255}, std::size_t{256}, std::size_t{257}, std::size_t{5000}}) {
        std::string text = "{\"a\":";
        for (std::size_t i = 1; i < depth; ++i) text += "[";
        text += "1";
        for (std::size_t i = 1; i < depth; ++i) text += "]";
        text += "}";
        EXPECT_EQ(parseJsonObject(text, 256).is_object(), depth <= 256) << depth;
    }
}
