// The escapes of tolvane-stats: JSON string literals whatever the bytes, CSV
// fields and paths for a terminal.
#include <gtest/gtest.h>

#include <random>

#include "cli/TextEscapes.h"
#include "tests/cli/CliTestSupport.h"

using namespace cli_test;

TEST(CliJsonString, EscapesWhatJsonForbidsAndReplacesInvalidUtf8)
{
    const std::string fffd = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"plain/path.bin", "\"plain/path.bin\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\n\t\r\b\f", "\"\\n\\t\\r\\b\\f\""},
        {std::string("\x00\x01\x1F\x7F", 4), "\"\\u0000\\u0001\\u001F\\u007F\""},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        {"\xE2\x80\xA8\xE2\x80\xA9", "\"\\u2028\\u2029\""},
        {"\xFF", "\"" + fffd + "\""},
        {"\xC0\x80", "\"" + fffd + fffd + "\""},                       // overlong NUL
        {"\xE0\x9F\xBF", "\"" + fffd + fffd + fffd + "\""},            // overlong
        {"\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""},            // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""}, // above U+10FFFF
        {"\xE2\x82", "\"" + fffd + fffd + "\""},                       // cut short at the end
        {"\xE2\x82"
         "A",
         "\"" + fffd + fffd + "A\""},
        {"\x80"
         "A",
         "\"" + fffd + "A\""}, // a lone continuation byte
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(JsonString(input), expected);
}

// Every string of up to two bytes and many random ones: the literal is valid
// JSON (the strict reader checks UTF-8 on its own), and it reads back as the
// input exactly when the input was valid UTF-8.
TEST(CliJsonString, IsValidJsonForAnyBytes)
{
    std::vector<std::string> inputs;
    for (int a = 0; a < 256; ++a) {
        inputs.push_back(std::string(1, static_cast<char>(a)));
        for (int b = 0; b < 256; ++b)
            inputs.push_back({static_cast<char>(a), static_cast<char>(b)});
    }
    std::mt19937 random(3);
    for (int i = 0; i < 20000; ++i) {
        std::string s(random() % 8, '\0');
        for (auto& c : s) // lean towards the bytes that make up multi-byte sequences
            c = static_cast<char>(random() % 3 ? 0x80 + random() % 0x80 : random() % 0x100);
        inputs.push_back(s);
    }
    for (const std::string& input : inputs) {
        const std::string literal = JsonString(input);
        TJson value;
        ASSERT_NO_THROW(value = ParseJson(literal)) << literal;
        ASSERT_EQ(value.Kind(), TJson::jkString);
        EXPECT_EQ(value.Text() == input, IsValidUtf8(input)) << literal;
    }
}

TEST(CliTextEscapes, CsvFieldsAndPrintablePaths)
{
    EXPECT_EQ(CsvField("plain"), "plain");
    EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
    EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(CsvField("two\nlines"), "\"two\nlines\"");
    EXPECT_EQ(CsvField("cr\r"), "\"cr\r\"");

    EXPECT_EQ(PrintablePath("/tmp/a b"), "/tmp/a b");
    EXPECT_EQ(PrintablePath("a\\b"), "a\\\\b");
    EXPECT_EQ(PrintablePath("\n\t\r\x1B\x7F"), "\\n\\t\\r\\x1B\\x7F");
    EXPECT_EQ(PrintablePath("\xC2\x9B"
                            "2J"),
              "\\xC2\\x9B2J");
    EXPECT_EQ(PrintablePath("\xC2\xA0\xC3\xA9\xFF\xC2"), "\xC2\xA0\xC3\xA9\xFF\xC2");
}
