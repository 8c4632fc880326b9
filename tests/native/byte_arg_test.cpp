#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_arg.h"
#include "page_value.h"

using nlohmann::json;
using namespace sorumika;

// Raw bytes from the byte road are used where they lie; text from the JSON channel is Base64.
TEST(ByteArg, RawBytesAreBorrowedAndTextIsDecoded) {
    const strict_json::Node raw = raw_bytes_value({0, 1, 254, 255});
    const ByteArg borrowed = ByteArg::read(raw).value();
    EXPECT_FALSE(borrowed.broken());
    EXPECT_EQ(borrowed.bytes(), std::string("\x00\x01\xfe\xff", 4));
    EXPECT_EQ(static_cast<const void*>(borrowed.bytes().data()), static_cast<const void*>(raw.raw->data()));

    const struct {
        strict_json::Node value;
        bool broken;
        std::string bytes;
    } cases[] = {
        {page_value(""), false, ""},      {page_value("AAH+/w=="), false, std::string("\x00\x01\xfe\xff", 4)},
        {page_value("AAH+/w"), true, ""}, {page_value("AA H+"), true, ""},
        {raw_bytes_value({}), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.text);
        const ByteArg arg = ByteArg::read(c.value).value();
        EXPECT_EQ(arg.broken(), c.broken);
        EXPECT_EQ(arg.bytes(), c.bytes);
    }
}

// Only the byte road makes a bytes value: from the JSON channel its placeholder is just a map.
TEST(ByteArg, AnythingElseIsRefusedAsNotAString) {
    const struct {
        json value;
        const char* refusal;
    } cases[] = {
        {json(nullptr), "invalid type: null, expected a string"},
        {json(5), "invalid type: integer `5`, expected a string"},
        {json::array({1}), "invalid type: sequence, expected a string"},
        {json::object({{"$bytes", 0}}), "invalid type: map, expected a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        const auto read = ByteArg::read(page_value(c.value));
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), c.refusal);
    }
}
