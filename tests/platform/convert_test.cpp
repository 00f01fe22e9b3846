#include "platform/convert.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <string_view>

#include "platform/errors.h"

namespace fw {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

struct GoodCase {
  std::string text;
  int32_t value;
};

const GoodCase kGood[] = {
    {"0", 0},
    {"123", 123},
    {"-123", -123},
    {"+7", 7},
    {"007", 7},
    {"00000000000000000000000000012", 12},  // leading zeros never overflow
    {"   42", 42},                          // leading blanks are skipped
    {"\t\r\n 5", 5},                        // control characters count as blanks
    {"$1F", 31},
    {"$ff", 255},
    {"x10", 16},
    {"X10", 16},
    {"0x1f", 31},
    {"0X1F", 31},
    {"-$10", -16},
    {"-0x10", -16},
    {"+x7F", 127},
    {"  -$a", -10},
    {"2147483647", INT32_MAX},
    {"-2147483648", INT32_MIN},
    {"$7FFFFFFF", INT32_MAX},
    {"-$80000000", INT32_MIN},  // hex digits are a magnitude the sign applies to
    {"-0", 0},
};

TEST(StrToInt, ConvertsDecimalAndHexadecimalTexts) {
  for (const auto& c : kGood) {
    SCOPED_TRACE("text '" + c.text + "'");
    EXPECT_EQ(StrToInt(c.text), c.value);
    int32_t v = -99;
    EXPECT_TRUE(TryStrToInt(c.text, v));
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(StrToIntDef(c.text, -99), c.value);
  }
}

const std::string kBad[] = {
    "",
    " ",
    "-",
    "+",
    "$",
    "x",
    "0x",            // prefix without digits
    "12a",           // junk after the digits
    "12 ",           // trailing blanks are junk too
    "1.5",
    "1e3",
    "abc",
    "--1",
    "+-1",
    "- 1",           // no blanks after the sign
    "$-1",
    "0x-1",
    "$$1",
    "0x0x1",
    "$g",
    "2147483648",    // one past the largest value
    "-2147483649",
    "$80000000",     // hex texts do not wrap round into negative values
    "$FFFFFFFF",
    "-$80000001",
    "99999999999999999999999",
    "\xD9\xA1",      // a non-ASCII digit
};

TEST(StrToInt, RejectsEverythingElseWithTheOriginalText) {
  for (const auto& text : kBad) {
    SCOPED_TRACE("text '" + text + "'");
    EXPECT_THAT([&] { StrToInt(text); },
                ThrowsMessage<EConvertError>(StrEq("'" + text + "' is not a valid integer value")));
    int32_t v = 17;
    EXPECT_FALSE(TryStrToInt(text, v));
    EXPECT_EQ(v, 17) << "a failed conversion leaves the output alone";
    EXPECT_EQ(StrToIntDef(text, -5), -5);
  }
}

TEST(StrToInt, NulIsNeitherABlankNorADigit) {
  for (const std::string& text : {std::string("1\0", 2), std::string("\0" "1", 2)}) {
    EXPECT_THROW(StrToInt(text), EConvertError);
    EXPECT_EQ(StrToIntDef(text, -5), -5);
  }
}

TEST(StrToInt, ErrorQuotesLeadingBlanksAsTyped) {
  EXPECT_THAT([] { StrToInt("  7x"); },
              ThrowsMessage<EConvertError>(StrEq("'  7x' is not a valid integer value")));
}

TEST(IntToStr, WritesDecimal) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-50), "-50");
  EXPECT_EQ(IntToStr(INT32_MIN), "-2147483648");
  EXPECT_EQ(IntToStr(LLONG_MIN), "-9223372036854775808");
  EXPECT_EQ(StrToInt(IntToStr(INT32_MIN)), INT32_MIN);
}

// The edges of well-formed UTF-8: the smallest and largest lead bytes of
// each length, the narrowed second-byte ranges, and sequences cut short.
TEST(Utf8, SequenceLengthsAndWholeTexts) {
  struct Case {
    std::string text;
    size_t length;  // of the sequence at the start
  };
  const Case cases[] = {
      {"A", 0},
      {"\xC2\x80", 2},           {"\xDF\xBF", 2},
      {"\xC1\xBF", 0},           // overlong 2-byte form
      {"\xE0\xA0\x80", 3},      {"\xE0\x9F\xBF", 0},  // overlong 3-byte form
      {"\xED\x9F\xBF", 3},      {"\xED\xA0\x80", 0},  // surrogate
      {"\xEF\xBF\xBF", 3},
      {"\xF0\x90\x80\x80", 4}, {"\xF0\x8F\xBF\xBF", 0},  // overlong 4-byte form
      {"\xF4\x8F\xBF\xBF", 4}, {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0},
      {"\xE2\x82", 0},           // cut short
      {"\xE2\x28\xA1", 0},      // not a continuation byte
      {"\x80", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8SequenceLength(c.text, 0), c.length) << testing::PrintToString(c.text);
    const bool ascii = c.text == "A";
    EXPECT_EQ(IsUtf8(c.text), ascii || c.length == c.text.size()) << testing::PrintToString(c.text);
  }
  EXPECT_TRUE(IsUtf8(""));
  EXPECT_TRUE(IsUtf8("\xD0\x9A\xD0\xB0\xD0\xB4\xD1\x80 1"));  // "Кадр 1"
  EXPECT_FALSE(IsUtf8("\xD0\x9A\xD0"));
}

// Whole texts, as comment lines come from files: well-formed ones of every
// length, and malformed ones of every kind, wherever the fault stands.
TEST(Utf8, WholeTextsAcceptedAndRejected) {
  struct Case {
    std::string_view bytes;
    bool valid;
  } const kCases[] = {
      {"", true},
      {"abc", true},
      {"\xD0\x9F", true},           // П
      {"\xE2\x82\xAC", true},       // €
      {"\xF0\x9F\x98\x80", true},   // U+1F600
      {"\xD0", false},              // cut short
      {"\x9F", false},              // continuation byte first
      {"\xC0\xAF", false},          // overlong '/'
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE2\x28\xA1", false},      // bad continuation
  };
  for (const Case& c : kCases) EXPECT_EQ(IsUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace fw
