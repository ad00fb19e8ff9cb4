#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sys/Files.h"

struct TJsonMember;

// One JSON value. Numbers keep their text, so that 64-bit counts read back
// exactly and the reader of a field decides what it accepts.
struct TJsonValue {
    enum TKind { jkNull, jkBool, jkNumber, jkString, jkArray, jkObject };
    TKind Kind = jkNull;
    bool Bool = false;
    std::string Text; // a string's UTF-8, or a number as written
    std::vector<TJsonValue> Items;
    std::vector<TJsonMember> Members;

    // The member of an object named key, or null when there is none.
    const TJsonValue* Find(std::string_view key) const;
};

// A member of an object: its key and its value. A struct of its own rather
// than a std::pair, whose checks would need the value's type complete
// inside its own definition.
struct TJsonMember {
    std::string Key;
    TJsonValue Value;
};

// A fault in the text, at a line (counted from 1) of its input, or a read
// that failed there (ReadError: its errno).
class TJsonError : public std::runtime_error {
public:
    TJsonError(const std::string& what, std::size_t line, int readError = 0)
        : std::runtime_error(what), Line(line), ReadError(readError)
    {
    }
    std::size_t Line;
    int ReadError;
};

// Reads a sequence of JSON values (RFC 8259) from a file descriptor, one at
// a time: JSON lines, one document, or several documents one after the
// other, separated by white space (two values with nothing between them
// are a fault). A UTF-8 byte-order mark at the very start is passed over. The items of an array at
// the top level are given one by one, so that an array of a million records never sits in memory at
// once. Strict: invalid UTF-8, raw control characters in strings, unpaired surrogates, duplicate
// keys, leading zeros and nesting deeper than MaxDepth are faults. So that no input can take all
// memory, a value given by Next holds at most MaxItems values in all, and a string or number at
// most MaxTextLength bytes.
class TJsonStreamReader {
public:
    static constexpr int MaxDepth = 32;
    static constexpr std::size_t MaxItems = 1 << 20;
    static constexpr std::size_t MaxTextLength = 1 << 20;

    explicit TJsonStreamReader(THandle fd) : Fd_(fd) {}
    // Reads text, given piece bytes at a time as a file would give it.
    TJsonStreamReader(std::string_view text, std::size_t piece)
        : Text_(text), Piece_(piece ? piece : 1)
    {
    }

    // The next value and the line it starts on; false at the end of the
    // input. Throws TJsonError on a fault of the text, or a failed read
    // (with its reason).
    bool Next(TJsonValue& value, std::size_t& line);

private:
    bool Fill();
    bool AtEnd();
    char Peek();
    char Get();
    void SkipSpace();
    [[noreturn]] void Fail(const std::string& what) const;
    void Expect(std::string_view word);
    TJsonValue ReadValue(int depth);
    std::string ReadString();
    std::string ReadNumber();
    unsigned ReadHex4();
    void CopyUtf8Character(std::string& out);

    THandle Fd_ = -1;
    // Without a file: the text still to give, piece by piece.
    std::string_view Text_;
    std::size_t Piece_ = 0;
    std::vector<char> Buffer_ = std::vector<char>(64 * 1024);
    std::size_t Pos_ = 0, End_ = 0;
    bool Eof_ = false;
    std::size_t Line_ = 1;
    // Inside an array at the top level, whose items Next gives one by one.
    bool InTopArray_ = false;
    bool TopArrayHasItems_ = false;
    // A value at the top level ended: white space or the end must follow.
    bool AfterTopValue_ = false;
    bool Started_ = false;
    // Values read since Next began the current one.
    std::size_t Items_ = 0;
};
