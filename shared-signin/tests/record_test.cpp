/*
 * Checks how a shared record is built, validated, written as JSON and read back. Validity comes
 * from one table whose rows go through both new_shared_record and is_valid_stored_record, so the
 * rules for writing and for reading cannot drift apart. Parsing comes from a second table, where a
 * text counts as a record when parse_shared_record accepts it and is_valid_stored_record then
 * agrees. The tests share constants but no changing state, so they can run in any order.
 */
#include "shared_signin/record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shared_signin/signin_dir.h"

namespace kavro::signin {
namespace {

// The same text is spelled out inside FIELDS, VALUES and several raw strings further down, and
// ParseStoredText compares parsed tokens with this constant, so a change here has to be made there
// too.
const std::string kToken = "abcdefghijklmnop";  // 16 bytes, the shortest valid token

// The name becomes the last part of the generated test's name, so it must be unique within the
// table and hold nothing but letters, digits and underscores.
struct ValidityCase {
  const char* name;
  std::string user_id;
  std::string token;
  bool valid;
};

class RecordValidity : public testing::TestWithParam<ValidityCase> {};

TEST_P(RecordValidity, BuildsOnlyFromValidTexts) {
  const auto& c = GetParam();
  auto record = new_shared_record(c.user_id, c.token);
  EXPECT_EQ(record.has_value(), c.valid);
  // The members are compared when a record came back. If one is missing that should exist, the
  // check above has already failed, so skipping this block hides nothing.
  if (record) {
    EXPECT_EQ(record->v, 1);
    EXPECT_EQ(record->user_id, c.user_id);
    EXPECT_EQ(record->refresh_token, c.token);
  }
  // The same rules apply to a record read back from the store.
  SharedRecord stored{1, c.user_id, c.token, 0};
  // Version 1 is held fixed and the time is 0, which must not count against a record, so the
  // verdict hangs on the two texts alone.
  EXPECT_EQ(is_valid_stored_record(stored), c.valid);
}

// The length rows sit on both sides of each limit: a user id of 64 bytes passes and 65 fails, a
// token passes at 16 and 4096 and fails at 15 and 4097. The rows for forbidden token characters
// are 17 bytes long, so the character and not the length must be what gets them refused. A dot is
// fine in a token but not in a user id.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordValidity,
    testing::Values(ValidityCase{"user_64_bytes", std::string(64, 'u'), kToken, true},
                    ValidityCase{"user_65_bytes", std::string(65, 'u'), kToken, false},
                    ValidityCase{"user_empty", "", kToken, false},
                    ValidityCase{"user_all_classes", "Az09_-", kToken, true},
                    ValidityCase{"user_dot", "a.b", kToken, false},
                    ValidityCase{"user_plus", "a+b", kToken, false},
                    ValidityCase{"user_non_ascii", "caf\xc3\xa9", kToken, false},
                    ValidityCase{"token_15_bytes", "u1", std::string(15, 't'), false},
                    ValidityCase{"token_16_bytes", "u1", std::string(16, 't'), true},
                    ValidityCase{"token_4096_bytes", "u1", std::string(4096, 't'), true},
                    ValidityCase{"token_4097_bytes", "u1", std::string(4097, 't'), false},
                    ValidityCase{"token_all_symbols", "u1", "Az09+-./=_~aaaaaaa", true},
                    ValidityCase{"token_blank", "u1", "abcdefgh ijklmnop", false},
                    ValidityCase{"token_non_ascii", "u1", "abcdefghijklmno\xc3\xa9", false},
                    ValidityCase{"token_quote", "u1", "abcdefghijklmnop\"", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The table has no column for the version, so it is tested here with the two neighbours of 1 and
// texts that are otherwise valid.
TEST(RecordValidity, StoredRecordNeedsVersionOne) {
  EXPECT_FALSE(is_valid_stored_record(SharedRecord{2, "u1", kToken, 0}));
  EXPECT_FALSE(is_valid_stored_record(SharedRecord{0, "u1", kToken, 0}));
}

// The stamp is bracketed by two clock readings. Both bounds are inclusive because all three
// readings can fall within the same millisecond.
TEST(NewSharedRecord, StampsTheWallClock) {
  std::int64_t before = now_millis();
  auto record = new_shared_record("u1", kToken);
  std::int64_t after = now_millis();
  ASSERT_TRUE(record);
  EXPECT_GE(record->updated_at, before);
  EXPECT_LE(record->updated_at, after);
}

// Comparing whole strings pins the member order, the absence of white space, the slash left
// unescaped and a negative time written as a plain number. The second time, 1767225600123, does
// not fit in 32 bits, so a narrowed integer would show up.
TEST(SharedRecordToJson, IsCompactInMemberOrder) {
  EXPECT_EQ(shared_record_to_json(SharedRecord{1, "user-1", "a/b+c=d~e.f_g-hijk", -5}),
            R"({"v":1,"user_id":"user-1","refresh_token":"a/b+c=d~e.f_g-hijk","updated_at":-5})");
  EXPECT_EQ(
      shared_record_to_json(SharedRecord{1, "u", kToken, 1767225600123}),
      R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop","updated_at":1767225600123})");
}

// The token uses each symbol the format allows, 111 bytes in all, and the whole records are
// compared, so the time stamped by the clock has to survive as well.
TEST(SharedRecordToJson, RoundTripsThroughTheParser) {
  auto record = new_shared_record("user_ID-9", "Az09+-./=_~" + std::string(100, 'x'));
  ASSERT_TRUE(record);
  auto back = parse_shared_record(shared_record_to_json(*record));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, *record);
}

// The expected time doubles as the verdict. Accepted rows all describe user "u1" with kToken,
// which is why those two need no columns of their own.
struct ParseCase {
  const char* name;
  std::string text;
  std::optional<std::int64_t> updated_at;  // nullopt: not a record
};

class ParseStoredText : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseStoredText, ReadsOnlyExactForms) {
  const auto& c = GetParam();
  auto record = parse_shared_record(c.text);
  // Either step may refuse a text, and the test does not care which one did. The && also keeps an
  // empty optional from being dereferenced.
  bool usable = record && is_valid_stored_record(*record);
  ASSERT_EQ(usable, c.updated_at.has_value()) << c.text;
  // Past the ASSERT, a usable record implies that c.updated_at holds a value, so dereferencing it
  // below is valid.
  if (usable) {
    EXPECT_EQ(record->user_id, "u1");
    EXPECT_EQ(record->refresh_token, kToken);
    EXPECT_EQ(record->updated_at, *c.updated_at);
  }
}

// The braces are left out so that rows can add members, repeat them or omit the closing brace.
// Neighbouring literals are joined, so "{" FIELDS "}" is one complete object.
#define FIELDS R"("v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop")"
// The array form carries the values by position: version, user id, token, then optionally the
// time.
#define VALUES R"(1,"u1","abcdefghijklmnop")"

// A missing time reads as 0, but one that is null, fractional, boolean or past the 64-bit range
// spoils the record instead of falling back to 0. Unknown keys are skipped, nested or repeated,
// while a known key given twice is refused even when both values agree. The version must be
// written as the integer 1, so 1.0 and 1e0 fail. White space around the object is accepted, but a
// form feed is not JSON white space, and nothing else may follow the closing brace.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseStoredText,
    testing::Values(
        ParseCase{"object", "{" FIELDS R"(,"updated_at":7})", 7},
        ParseCase{"object_without_updated_at", "{" FIELDS "}", 0},
        ParseCase{"members_in_other_order",
                  R"({"updated_at":3,"refresh_token":"abcdefghijklmnop","user_id":"u1","v":1})", 3},
        ParseCase{"white_space_around", " \t\r\n{ " FIELDS " } \n\t\r", 0},
        ParseCase{"escaped_string",
                  R"({"v":1,"user_id":"u\u0031","refresh_token":"abcdefghijklmnop"})", 0},
        ParseCase{"updated_at_negative", "{" FIELDS R"(,"updated_at":-5})", -5},
        ParseCase{"updated_at_int64_max", "{" FIELDS R"(,"updated_at":9223372036854775807})",
                  INT64_MAX},
        ParseCase{"updated_at_int64_min", "{" FIELDS R"(,"updated_at":-9223372036854775808})",
                  INT64_MIN},
        ParseCase{"updated_at_past_int64", "{" FIELDS R"(,"updated_at":9223372036854775808})",
                  std::nullopt},
        ParseCase{"extra_array_and_object_keys",
                  "{" FIELDS R"(,"x":[1,{"v":2}],"y":{"user_id":null,"z":[]},"w":null})", 0},
        ParseCase{"extra_key_repeated", "{" FIELDS R"(,"x":1,"x":"two"})", 0},
        ParseCase{"array_of_3", "[" VALUES "]", 0}, ParseCase{"array_of_4", "[" VALUES ",5]", 5},
        ParseCase{"array_of_2", R"([1,"u1"])", std::nullopt},
        ParseCase{"array_of_5", "[" VALUES ",5,6]", std::nullopt},
        ParseCase{"array_with_nested_value", "[" VALUES ",[5]]", std::nullopt},
        ParseCase{"v_2", R"({"v":2,"user_id":"u1","refresh_token":"abcdefghijklmnop"})",
                  std::nullopt},
        ParseCase{"v_256", R"({"v":256,"user_id":"u1","refresh_token":"abcdefghijklmnop"})",
                  std::nullopt},
        ParseCase{"v_negative", R"({"v":-1,"user_id":"u1","refresh_token":"abcdefghijklmnop"})",
                  std::nullopt},
        ParseCase{"v_1_0", R"({"v":1.0,"user_id":"u1","refresh_token":"abcdefghijklmnop"})",
                  std::nullopt},
        ParseCase{"v_exponent", R"({"v":1e0,"user_id":"u1","refresh_token":"abcdefghijklmnop"})",
                  std::nullopt},
        ParseCase{"v_string", R"({"v":"1","user_id":"u1","refresh_token":"abcdefghijklmnop"})",
                  std::nullopt},
        ParseCase{"v_missing", R"({"user_id":"u1","refresh_token":"abcdefghijklmnop"})",
                  std::nullopt},
        ParseCase{"token_missing", R"({"v":1,"user_id":"u1"})", std::nullopt},
        ParseCase{"user_id_number", R"({"v":1,"user_id":5,"refresh_token":"abcdefghijklmnop"})",
                  std::nullopt},
        ParseCase{"user_id_object", R"({"v":1,"user_id":{},"refresh_token":"abcdefghijklmnop"})",
                  std::nullopt},
        ParseCase{"updated_at_1_5", "{" FIELDS R"(,"updated_at":1.5})", std::nullopt},
        ParseCase{"updated_at_null", "{" FIELDS R"(,"updated_at":null})", std::nullopt},
        ParseCase{"updated_at_bool", "{" FIELDS R"(,"updated_at":true})", std::nullopt},
        ParseCase{"repeated_user_id", "{" FIELDS R"(,"user_id":"u1"})", std::nullopt},
        ParseCase{"repeated_updated_at", "{" FIELDS R"(,"updated_at":1,"updated_at":1})",
                  std::nullopt},
        ParseCase{"text_after_brace", "{" FIELDS "}x", std::nullopt},
        ParseCase{"second_value_after", "{" FIELDS "}{}", std::nullopt},
        ParseCase{"comment_after", "{" FIELDS "} //", std::nullopt},
        ParseCase{"invalid_user_id_value",
                  R"({"v":1,"user_id":"u.1","refresh_token":"abcdefghijklmnop"})", std::nullopt},
        ParseCase{"empty", "", std::nullopt}, ParseCase{"only_space", " \n", std::nullopt},
        ParseCase{"bare_number", "1", std::nullopt}, ParseCase{"string", R"("{}")", std::nullopt},
        ParseCase{"unterminated", "{" FIELDS, std::nullopt},
        ParseCase{"form_feed_before", "\f{" FIELDS "}", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

#undef FIELDS
#undef VALUES

}  // namespace
}  // namespace kavro::signin
