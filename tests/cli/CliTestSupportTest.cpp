// The tests' own JSON reading: strict, and exact for 64-bit counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "tests/cli/CliTestSupport.h"

using namespace cli_test;

TEST(CliTestJson, IntegersReadBackExactlyOrNotAtAll)
{
    EXPECT_EQ(ParseJson("18446744073709551615").AsUnsigned(), UINT64_MAX);
    EXPECT_EQ(ParseJson("[9007199254740993]")[0].AsUnsigned(), (std::uint64_t{1} << 53) + 1)
        << "beyond what a double holds";
    EXPECT_EQ(ParseJson("-9223372036854775808").AsSigned(), INT64_MIN);
    EXPECT_EQ(ParseJson("9223372036854775807").AsSigned(), INT64_MAX);
    for (const char* notUnsigned : {"18446744073709551616", "-1", "1.0", "1e3", "\"1\""}) {
        SCOPED_TRACE(notUnsigned);
        EXPECT_THROW(ParseJson(notUnsigned).AsUnsigned(), std::runtime_error);
    }
    for (const char* notSigned : {"9223372036854775808", "-9223372036854775809", "0.5"}) {
        SCOPED_TRACE(notSigned);
        EXPECT_THROW(ParseJson(notSigned).AsSigned(), std::runtime_error);
    }
    EXPECT_EQ(ParseJson("{\"Mean\": 127.5}")["Mean"].AsDouble(), 127.5);
}

TEST(CliTestJson, RefusesWhatIsNotJson)
{
    const std::string faults[] = {
        "\"\xFF\"",         // a byte that is never UTF-8
        "\"\xC0\x80\"",     // an overlong NUL
        "\"\xED\xA0\x80\"", // a UTF-16 surrogate in UTF-8
        "\"\\ud800\"",      // an unpaired surrogate escape
        "\"a\x01\"",        // a raw control character
        "{\"a\": 1} {}",    // text after the value
        "[1,]",             // trailing commas
        "{\"a\": 1,}",      // in an object too
        "01",               // a leading zero
        "// a\n1",          // a comment
        "",                 // nothing at all
        "nul",              // a word cut short
    };
    for (const std::string& text : faults) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ParseJson(text), std::runtime_error);
    }
    const TJson object = ParseJson(" {\"Path\": \"\\u00e9\\ud83d\\ude00\", \"Files\": null} \n");
    EXPECT_EQ(object["Path"].Text(), "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_TRUE(object["Files"].IsNull());
    EXPECT_FALSE(object.Has("PathHex"));
    EXPECT_THROW(object["PathHex"], std::runtime_error);
}
